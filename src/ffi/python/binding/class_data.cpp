// One class's tables (methods, getters, constructor) and the type object built from them.
#include "ffi/python/binding/class_data.h"

#include <stdexcept>

namespace tavrel::ffi::python::binding {

const char* ClassData::keep(std::string s) { return strings_.emplace_back(std::move(s)).c_str(); }

void ClassData::claim_name(std::string_view name) {
  for (const std::string& n : names_) {
    if (n == name) throw std::logic_error("binding: '" + std::string(name) + "' defined twice in class " + id_.name);
  }
  names_.emplace_back(name);
}

void ClassData::add_method(PyMethodDef def) {
  if (type_) throw std::logic_error("binding: method added after the type was created");
  methods_.push_back(def);
}

void ClassData::add_getset(PyGetSetDef def) {
  if (type_) throw std::logic_error("binding: getter added after the type was created");
  getsets_.push_back(def);
}

void ClassData::set_new(newfunc f, const char* doc) {
  if (new_) throw std::logic_error(std::string("binding: two constructors in class ") + id_.name);
  new_ = f;
  doc_ = doc;
}

PyTypeObject* ClassData::type() {
  if (type_) return type_;
  // The method and getter tables must outlive the type: they are only
  // terminated here, and never changed afterwards.
  if (!methods_.empty() && methods_.back().ml_name) methods_.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
  if (!getsets_.empty() && getsets_.back().name)
    getsets_.push_back(PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr});

  std::vector<PyType_Slot> slots;
  if (doc_) slots.push_back({Py_tp_doc, const_cast<char*>(doc_)});
  if (new_) slots.push_back({Py_tp_new, reinterpret_cast<void*>(new_)});
  slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(dealloc_)});
  if (!methods_.empty()) slots.push_back({Py_tp_methods, methods_.data()});
  if (!getsets_.empty()) slots.push_back({Py_tp_getset, getsets_.data()});
  if (repr_) slots.push_back({Py_tp_repr, reinterpret_cast<void*>(repr_)});
  if (str_) slots.push_back({Py_tp_str, reinterpret_cast<void*>(str_)});
  slots.push_back({0, nullptr});

  // No BASETYPE (not subclassable), no GC (instances hold no Python
  // references), no __dict__ and no weakref slot.
  unsigned int flags = Py_TPFLAGS_DEFAULT;
  if (!new_) flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
  const char* name = keep(std::string("builtins.") + id_.name);
  PyType_Spec spec{name, static_cast<int>(basicsize_), 0, flags, slots.data()};
  type_ = reinterpret_cast<PyTypeObject*>(checked(PyType_FromSpec(&spec)).release());
  return type_;
}

}  // namespace tavrel::ffi::python::binding
