// The Python classes Term and TypingRule: read-only views of a type term
// and a typing rule. Neither can be made from Python; methods of SPG and
// Synthesizer hand them out through from_inner.
#pragma once

#include "ffi/python/binding/binding.h"
#include "typing/rule.h"
#include "typing/term.h"

namespace tavrel::ffi::python::typing {

// Python "Term": one term, owned and never changed.
struct PyTerm {
  TAVREL_PY_CLASS("Term");
  tavrel::typing::term::Term inner;

  static PyTerm from_inner(tavrel::typing::term::Term term) { return PyTerm{std::move(term)}; }
};

// Python "TypingRule": one rule, owned and never changed.
struct PyTypingRule {
  TAVREL_PY_CLASS("TypingRule");
  tavrel::typing::rule::TypingRule inner;

  static PyTypingRule from_inner(tavrel::typing::rule::TypingRule rule) { return PyTypingRule{std::move(rule)}; }
};

}  // namespace tavrel::ffi::python::typing
