// One Python class: its identity, its tables and its type object.
//
// A wrapper struct declares itself a Python class with TAVREL_PY_CLASS
// (its Python name); its .cpp fills the tables through a ClassBuilder
// (class.h), and the module's exec step adds it (add_classes). The type object is created once per process, the
// first time it is needed (registration in the module, or a method that
// returns an instance first), and is never freed.
#pragma once

#include <concepts>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "ffi/python/binding/instance.h"

namespace tavrel::ffi::python::binding {

struct ClassId {
  const char* name;  // the Python class name
};

class ClassData;

// A wrapper struct that is a Python class.
template <class T>
concept PyClass = requires {
  { T::python_id } -> std::convertible_to<ClassId>;
  { T::python_class() } -> std::same_as<ClassData&>;
};

// The C++ path of a type, as the compiler spells it
// ("tavrel::ffi::python::regex::PyRegex").
template <class T>
std::string type_path() {
  std::string_view f = __PRETTY_FUNCTION__;
  size_t at = f.find("T = ");
  if (at == std::string_view::npos) return std::string(f);
  f.remove_prefix(at + 4);
  size_t end = f.find_first_of(";]");
  return std::string(f.substr(0, end));
}

class ClassData {
 public:
  ClassData(ClassId id, std::string type_path, size_t basicsize, destructor dealloc)
      : id_(id), type_path_(std::move(type_path)), basicsize_(basicsize), dealloc_(dealloc) {}
  ClassData(const ClassData&) = delete;
  ClassData& operator=(const ClassData&) = delete;

  const ClassId& id() const noexcept { return id_; }
  const std::string& type_path() const noexcept { return type_path_; }

  // The type object, created on first use (PythonError if that fails).
  PyTypeObject* type();
  // The type object if it has been created, else null.
  PyTypeObject* existing() const noexcept { return type_; }

  // Table filling, used by ClassBuilder before the type exists.
  const char* keep(std::string s);  // a C string that lives as long as the class
  void add_method(PyMethodDef def);
  void add_getset(PyGetSetDef def);
  void set_new(newfunc f, const char* doc);
  void set_repr(reprfunc f) { repr_ = f; }
  void set_str(reprfunc f) { str_ = f; }
  // Every Python-visible name must be unique within the class.
  void claim_name(std::string_view name);

 private:
  ClassId id_;
  std::string type_path_;
  size_t basicsize_;
  destructor dealloc_;
  PyTypeObject* type_ = nullptr;
  std::deque<std::string> strings_;
  std::vector<std::string> names_;
  std::vector<PyMethodDef> methods_;
  std::vector<PyGetSetDef> getsets_;
  newfunc new_ = nullptr;
  const char* doc_ = nullptr;
  reprfunc repr_ = nullptr;
  reprfunc str_ = nullptr;
};

// T's type path, for messages (check_thread asks it only on a failure).
template <PyClass T>
std::string_view type_path_of() {
  return T::python_class().type_path();
}

// tp_dealloc of every class: the value is destroyed on its owner thread and
// leaked (with an unraisable RuntimeError) on any other.
template <PyClass T>
void dealloc_instance(PyObject* o) noexcept {
  PyTypeObject* tp = Py_TYPE(o);
  InstanceHeader* h = header(o);
  if (h->live) {
    if (h->owner == current_thread_id()) {
      Layout<T>::value(o).~T();
    } else {
      report_foreign_drop(T::python_class().type_path());
    }
  }
  tp->tp_free(o);
  Py_DECREF(tp);
}

// A new instance of `tp` holding `value`, owned by the calling thread.
template <class T>
Object new_instance_of(PyTypeObject* tp, T&& value) {
  Object o = checked(tp->tp_alloc(tp, 0));
  InstanceHeader* h = header(o.get());
  h->owner = current_thread_id();
  h->borrow = 0;
  h->live = false;
  new (Layout<std::remove_cvref_t<T>>::storage(o.get())) std::remove_cvref_t<T>(std::forward<T>(value));
  h->live = true;
  return o;
}

// A new instance of T's class holding `value`.
template <PyClass T>
Object new_instance(T value) {
  return new_instance_of(T::python_class().type(), std::move(value));
}

// Used by TAVREL_PY_DEFINE.
template <PyClass T>
ClassData* make_class_data(void (*define)(ClassData&)) {
  auto* data = new ClassData(T::python_id, type_path<T>(), Layout<T>::size, &dealloc_instance<T>);
  try {
    define(*data);
  } catch (...) {
    delete data;
    throw;
  }
  return data;
}

}  // namespace tavrel::ffi::python::binding
