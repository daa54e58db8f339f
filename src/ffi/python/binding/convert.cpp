// Conversions between Python objects and C++ values.
#include "ffi/python/binding/convert.h"

namespace tavrel::ffi::python::binding {

namespace detail {
void check_record(PyObject* o, size_t expected) {
  if (!PyTuple_Check(o)) throw_type_mismatch(o, "tuple");
  size_t got = static_cast<size_t>(PyTuple_GET_SIZE(o));
  if (got != expected)
    throw ValueError("expected tuple of length " + std::to_string(expected) + ", but got tuple of length " +
                     std::to_string(got));
}
}  // namespace detail

}  // namespace tavrel::ffi::python::binding
