// One symbol of an alternative: a nonterminal reference or a terminal
// (a regular expression over token texts), each with an optional binding
// name that the enclosing nonterminal's typing rule refers to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "regex/regex.h"
#include "result.h"

namespace tavrel::engine::grammar::symbol {

struct Symbol {
  enum class Kind : uint8_t { Nonterminal = 0, Terminal = 1 };

  Kind kind = Kind::Nonterminal;
  std::string name;    // Nonterminal: the referenced nonterminal
  regex::Regex regex;  // Terminal: the language of accepted token texts
  std::optional<std::string> binding;

  static Symbol nonterminal(std::string name, std::optional<std::string> binding = std::nullopt);
  static Symbol terminal(regex::Regex regex, std::optional<std::string> binding = std::nullopt);

  // A symbol token of a production line (no binding suffix): 'lit' or "lit",
  // /pattern/, or a nonterminal name. `new` is a C++ keyword.
  static Result<Symbol> new_(std::string text);

  bool is_terminal() const { return kind == Kind::Terminal; }
  bool is_nonterminal() const { return kind == Kind::Nonterminal; }

  bool operator==(const Symbol& o) const {
    return kind == o.kind && name == o.name && regex == o.regex && binding == o.binding;
  }
};

}  // namespace tavrel::engine::grammar::symbol

namespace tavrel::engine::grammar {
using symbol::Symbol;
}
