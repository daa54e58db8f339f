// Turning the failures of a binding body into Python exceptions.
#include "ffi/python/binding/error.h"

#include <cstdio>
#include <exception>
#include <new>

namespace tavrel::ffi::python::binding {

// Hands the held exception back to the interpreter. Because release() empties exc_, a second
// restore() on the same object finds nothing and sets the SystemError instead, so a caller that
// returns an error value never leaves the indicator empty.
void PythonError::restore() noexcept {
  if (!exc_) {
    PyErr_SetString(PyExc_SystemError, "tavrel: error return without exception set");
    return;
  }
  PyErr_SetRaisedException(exc_.release());
}

void Raise::set() const noexcept {
  Object text =
      Object::steal(PyUnicode_DecodeUTF8(message_.data(), static_cast<Py_ssize_t>(message_.size()), "replace"));
  if (!text) return;  // MemoryError is set
  PyErr_SetObject(type_, text.get());
}

// set() fills the indicator and the default PythonError constructor takes it straight back out. If
// decoding the message failed, the captured exception is that MemoryError rather than type_.
PythonError Raise::to_python() const noexcept {
  set();
  return PythonError();
}

PyObject* panic_exception_type() noexcept {
  // Created once per process and never freed.
  static PyObject* type = nullptr;
  // A failed creation leaves type null, so the next call tries again.
  if (!type) {
    type = PyErr_NewExceptionWithDoc("pyo3_runtime.PanicException",
                                     "\nThe exception raised when native code called from Python stops on a\n"
                                     "violated invariant.\n\n"
                                     "Like SystemExit, this exception is derived from BaseException so that\n"
                                     "it will typically propagate all the way through the stack and cause the\n"
                                     "Python interpreter to exit.\n",
                                     PyExc_BaseException, nullptr);
  }
  return type;
}

void raise_panic(std::string_view where, std::string_view message) noexcept {
  // The report is written and flushed before any Python state is touched, so it reaches stderr
  // even when raising the exception below fails.
  std::fprintf(stderr, "tavrel: internal stop in %.*s:\n%.*s\n", static_cast<int>(where.size()), where.data(),
               static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  // A Python error left pending by the failed body is kept as the context.
  Object pending = Object::steal(PyErr_GetRaisedException());
  PyObject* type = panic_exception_type();
  // On this early return and the one after decoding, `pending` is released by its destructor: the
  // earlier exception is dropped and only the new failure stays set.
  if (!type) return;  // the creation failure is set
  Object text = Object::steal(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
  if (!text) return;
  PyErr_SetObject(type, text.get());
  if (pending) {
    // The panic is taken back out of the indicator so the pending exception can become its
    // __context__. PyException_SetContext takes over that reference, hence release().
    Object panic = Object::steal(PyErr_GetRaisedException());
    PyException_SetContext(panic.get(), pending.release());
    PyErr_SetRaisedException(panic.release());
  }
}

// Must run inside a catch block: `throw;` rethrows the exception in flight. Order matters:
// TypeError and the other Raise subclasses match `const Raise&`, and bad_alloc is caught before
// std::exception so that running out of memory gives MemoryError rather than a PanicException.
void translate_current_exception(std::string_view where) noexcept {
  try {
    throw;
  } catch (PythonError& e) {
    e.restore();
  } catch (const Raise& e) {
    e.set();
  } catch (const Panic& e) {
    raise_panic(where, e.message);
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    raise_panic(where, e.what());
  } catch (...) {
    raise_panic(where, "unknown C++ exception");
  }
}

void add_argument_note(PythonError& error, std::string_view param) noexcept {
  PyObject* exc = error.exception();
  if (!exc) return;
  Object note =
      Object::steal(PyUnicode_FromFormat("while processing '%.*s'", static_cast<int>(param.size()), param.data()));
  Object done;
  if (note) done = Object::steal(PyObject_CallMethod(exc, "add_note", "O", note.get()));
  // Clears whichever step failed, building the note or calling add_note. The exception held by
  // `error` is untouched.
  if (!done) PyErr_Clear();
}

std::string type_name(PyObject* o) {
  Object name = checked(PyType_GetName(Py_TYPE(o)));
  Py_ssize_t n = 0;
  // The returned pointer lives inside `name`, so it is copied into a std::string before `name` is
  // released.
  const char* s = PyUnicode_AsUTF8AndSize(name.get(), &n);
  if (!s) throw PythonError();
  return std::string(s, static_cast<size_t>(n));
}

// For a list and expected "int", the message is "'list' object cannot be converted to 'int'".
void throw_type_mismatch(PyObject* o, std::string_view expected) {
  std::string msg = "'";
  msg += type_name(o);
  msg += "' object cannot be converted to '";
  msg += expected;
  msg += "'";
  throw TypeError(std::move(msg));
}

}  // namespace tavrel::ffi::python::binding
