// Reading production text: a production line cut into its two sides, a
// left-hand side into name and rule, a right-hand side into alternatives of
// symbols plus the quoted literals it mentions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/grammar/symbol.h"
#include "result.h"

namespace tavrel::engine::grammar::production_text {

// «LHS ::= RHS» cut at the first "::=", both sides trimmed.
// Fails with "Invalid production line: {}".
Result<std::pair<std::string, std::string>> parse_production(std::string_view text);

// «Name(rule)» -> (Name, rule); «Name» -> (Name, none). Never fails.
std::pair<std::string, std::optional<std::string>> parse_nonterminal(std::string_view lhs);

struct Rhs {
  std::vector<std::vector<Symbol>> alternatives;  // empty list: an ε alternative
  std::vector<std::string> literals;              // quoted literal texts, once each, first appearance first
};

// Alternatives split at "|" outside quotes, /slash stretches/ and
// parentheses; tokens split at whitespace, with optional «[binding]».
Result<Rhs> parse_rhs(std::string_view rhs);

}  // namespace tavrel::engine::grammar::production_text
