// How failures leave a binding body, and how they become Python exceptions.
//
// A body reports an expected failure by throwing one of the Raise types
// below (`throw ValueError("invalid regex: " + msg)`). Anything else that
// escapes a body -- a violated invariant, any std::exception, anything at
// all -- is an internal stop: it is raised as pyo3_runtime.PanicException
// (derived from BaseException) and reported on stderr, never left to crash
// the interpreter.
#pragma once

#include <string>
#include <string_view>

#include "ffi/python/binding/object.h"

namespace tavrel::ffi::python::binding {

// "Raise this Python exception with this text."
class Raise {
 public:
  Raise(PyObject* type, std::string message) : type_(type), message_(std::move(message)) {}
  PyObject* type() const noexcept { return type_; }
  const std::string& message() const noexcept { return message_; }
  // Sets the error indicator (the text is decoded as UTF-8, with
  // replacement characters for invalid bytes).
  void set() const noexcept;
  // The same exception as a PythonError.
  PythonError to_python() const noexcept;

 private:
  PyObject* type_;
  std::string message_;
};

struct TypeError : Raise {
  explicit TypeError(std::string m) : Raise(PyExc_TypeError, std::move(m)) {}
};
struct ValueError : Raise {
  explicit ValueError(std::string m) : Raise(PyExc_ValueError, std::move(m)) {}
};
struct RuntimeError : Raise {
  explicit RuntimeError(std::string m) : Raise(PyExc_RuntimeError, std::move(m)) {}
};
struct OverflowError : Raise {
  explicit OverflowError(std::string m) : Raise(PyExc_OverflowError, std::move(m)) {}
};

// An internal stop raised by the binding layer itself (for example a
// thread-affinity violation). Bodies may throw any exception for that.
struct Panic {
  std::string message;
};

// The process-wide pyo3_runtime.PanicException class (created on first use;
// null with the error indicator set if that fails).
PyObject* panic_exception_type() noexcept;

// Writes a report of the stop to stderr and raises PanicException(message).
void raise_panic(std::string_view where, std::string_view message) noexcept;

// Inside a catch block: turns the exception in flight into the Python error
// indicator. `where` names the callable for the stop report.
void translate_current_exception(std::string_view where) noexcept;

// Adds the note "while processing '<param>'" to the exception (a failure to
// add it is swallowed; the exception itself is kept).
void add_argument_note(PythonError& error, std::string_view param) noexcept;

// The Python type name of an object ("int", "Regex").
std::string type_name(PyObject* o);

// TypeError "'<type>' object cannot be converted to '<expected>'".
[[noreturn]] void throw_type_mismatch(PyObject* o, std::string_view expected);

}  // namespace tavrel::ffi::python::binding
