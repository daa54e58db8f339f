// Adding classes to a module, and the module's exec step.
#include "ffi/python/binding/class.h"

namespace tavrel::ffi::python::binding {

// Appends the class name to the module's __all__, creating an empty list first if the attribute is
// absent, and then binds the type under that name. Each call appends again, so adding one class
// twice leaves a duplicate entry. A non-list __all__ gives a TypeError.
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

// Returns 0, or -1 with the error indicator set. Failures of the checks below and anything thrown
// by `body` all pass through translate_current_exception, and unexpected ones are reported as
// "module initialisation".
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
