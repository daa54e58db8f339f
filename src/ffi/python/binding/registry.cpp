// The module's class registry: classes claim an index at static initialisation, and the exec step adds them in
// index order.
#include <string>

#include "ffi/python/binding/class.h"

namespace tavrel::ffi::python::binding {

namespace {

constexpr int kMaxClasses = 32;
// Constant-initialised, so registration from any translation unit's static
// initialisation finds it ready.
constinit ClassAccessor registry[kMaxClasses + 1] = {};
constinit int conflict = 0;  // an index claimed twice, or out of range

}  // namespace

Registration::Registration(int index, ClassAccessor accessor) noexcept {
  if (index < 1 || index > kMaxClasses || registry[index]) {
    conflict = index;
    return;
  }
  registry[index] = accessor;
}

void add_class(PyObject* module, ClassData& cls) {
  PyTypeObject* type = cls.type();
  PyObject* found = nullptr;
  if (PyObject_GetOptionalAttrString(module, "__all__", &found) < 0) throw PythonError();
  Object all = Object::steal(found);
  if (!all) {
    all = checked(PyList_New(0));
    if (PyObject_SetAttrString(module, "__all__", all.get()) < 0) throw PythonError();
  }
  if (!PyList_Check(all.get())) throw_type_mismatch(all.get(), "list");
  Object name = checked(PyUnicode_FromString(cls.id().name));
  if (PyList_Append(all.get(), name.get()) < 0) throw PythonError();
  if (PyObject_SetAttr(module, name.get(), reinterpret_cast<PyObject*>(type)) < 0) throw PythonError();
}

void add_registered_classes(PyObject* module) {
  if (conflict) throw Panic{"binding: class registration index " + std::to_string(conflict) + " is taken or invalid"};
  for (int i = 1; i <= kMaxClasses; ++i) {
    if (registry[i]) add_class(module, registry[i]());
  }
}

int exec_module(PyObject* module, void (*body)(PyObject*)) noexcept {
  try {
    if (!PyModule_Check(module)) throw_type_mismatch(module, "module");
    // The type objects are per process: another interpreter must not share them.
    if (PyInterpreterState_Get() != PyInterpreterState_Main())
      throw Raise(PyExc_ImportError, "tavrel can only be imported in the main interpreter");
    body(module);
    return 0;
  } catch (...) {
    translate_current_exception("module initialisation");
    return -1;
  }
}

}  // namespace tavrel::ffi::python::binding
