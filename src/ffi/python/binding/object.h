// Owned references to Python objects and the C++ side of the Python error
// indicator. Every reference the binding layer keeps is an Object, so no
// path (error paths included) can leak or double-free one.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

namespace tavrel::ffi::python::binding {

// One strong reference, or none.
class Object {
 public:
  Object() noexcept = default;
  // Takes over a new reference (may be null).
  static Object steal(PyObject* p) noexcept {
    Object o;
    o.p_ = p;
    return o;
  }
  // Adds a reference to a borrowed one (may be null).
  static Object borrow(PyObject* p) noexcept { return steal(Py_XNewRef(p)); }

  Object(const Object& o) noexcept : p_(Py_XNewRef(o.p_)) {}
  Object(Object&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Object& operator=(Object o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Object() { Py_XDECREF(p_); }

  PyObject* get() const noexcept { return p_; }
  // Hands the reference to the caller.
  PyObject* release() noexcept { return std::exchange(p_, nullptr); }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  PyObject* p_ = nullptr;
};

// A C API call failed and set the error indicator. The exception is taken
// out of the indicator when this is thrown and put back at the call
// boundary, so nothing that runs during unwinding can clobber it.
class PythonError {
 public:
  PythonError() noexcept : exc_(Object::steal(PyErr_GetRaisedException())) {}
  explicit PythonError(Object exc) noexcept : exc_(std::move(exc)) {}

  // The exception instance (null only if the indicator was wrongly empty).
  PyObject* exception() const noexcept { return exc_.get(); }
  // Sets the error indicator to this exception.
  void restore() noexcept;

 private:
  Object exc_;
};

// A new reference from a C API call, or PythonError when the call failed.
inline Object checked(PyObject* p) {
  if (!p) throw PythonError();
  return Object::steal(p);
}

}  // namespace tavrel::ffi::python::binding
