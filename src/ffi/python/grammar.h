// The Python classes SPG, Production, Symbol and Segment: the grammar
// object and read-only views of one alternative, one symbol and one token.
// Every view holds its own copies of plain texts and numbers, so it never
// depends on the grammar it came from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/grammar/production.h"
#include "engine/grammar/spg.h"
#include "engine/grammar/symbol.h"
#include "engine/grammar/tokenizer.h"
#include "ffi/python/binding/binding.h"

namespace tavrel::ffi::python::grammar {

// Python "SPG": one grammar, owned and never changed after it is made.
struct PyGrammar {
  TAVREL_PY_CLASS("SPG");
  engine::grammar::SPG inner;
};

// Python "Symbol": kind "terminal" or "nonterminal", the nonterminal's name
// or the terminal's pattern text, and the binding name if any.
struct PySymbol {
  TAVREL_PY_CLASS("Symbol");
  std::string kind;
  std::string name;
  std::optional<std::string> binding;

  static PySymbol from_inner(const engine::grammar::Symbol& symbol);
};

// Python "Production": one alternative's symbols, in order.
struct PyProduction {
  TAVREL_PY_CLASS("Production");
  std::vector<PySymbol> rhs;

  static PyProduction from_inner(const engine::grammar::Production& production);
};

// Python "Segment": one token of a tokenized input.
struct PySegment {
  TAVREL_PY_CLASS("Segment");
  std::string text;
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t index = 0;

  static PySegment from_inner(const engine::grammar::Segment& segment);
};

// Adds the typing members of SPG (parse_type ... ir) to its class, after
// the loading and inspection members (grammar_typing.cpp).
void define_typing_members(binding::ClassBuilder<PyGrammar>& cls);

}  // namespace tavrel::ffi::python::grammar
