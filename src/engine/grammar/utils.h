// Reading production text: a production line cut into its two sides, a
// left-hand side into name and rule, a right-hand side into alternatives of
// symbols plus the quoted literals it mentions. Also the Unicode whitespace
// helpers that the specification reader shares.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/grammar/symbol.h"
#include "result.h"
#include "support/text.h"

namespace tavrel::engine::grammar::utils {

// The White_Space property of Unicode, and `text` without leading and
// trailing White_Space characters.
using support::text::is_white_space;
using support::text::trim;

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

}  // namespace tavrel::engine::grammar::utils
