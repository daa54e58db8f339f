// Argument binding: matching a call's positional and keyword arguments to
// the parameters named in a text signature.
//
// Every parameter is positional-or-keyword. A parameter written with a
// default in the text signature ("start=None", "rules=...") may be omitted;
// its slot then stays null and the C++ parameter gets its value-initialised
// default (an empty list, an empty text, no value). Binding failures are
// TypeErrors naming the callable with its class ("SPG.productions()").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ffi/python/binding/object.h"

namespace tavrel::ffi::python::binding {

struct Signature {
  std::string name;                 // "matches"
  std::string full_name;            // "Regex.matches()"
  std::vector<std::string> params;  // without $self
  std::vector<bool> has_default;
  bool has_self = false;
};

// Parses "name($self, a, b=None)". `callable_name` replaces the name in
// full_name when given (constructors are "Class.__new__()"). Throws
// std::logic_error on a malformed declaration.
Signature parse_text_signature(std::string_view text_signature, std::string_view class_name,
                               std::string_view callable_name = {});

// Fills slots[0 .. params.size()) with borrowed references (null when
// omitted) from a vectorcall-style argument array.
void bind_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** slots);
// The same from an argument tuple and an optional keyword dict (tp_new).
void bind_arguments(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** slots);

}  // namespace tavrel::ffi::python::binding
