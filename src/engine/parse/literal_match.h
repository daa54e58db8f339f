// Prefix classification of a token against a literal terminal, by comparing
// bytes: the answer regex::ops::prefix_match gives for the literal's
// expression, without building derivatives. Most terminals of a grammar are
// literals (keywords, punctuation), and every position tries several.
#pragma once

#include <string_view>

#include "regex/ops.h"

namespace tavrel::engine::parse {

// `literal` is non-empty; both texts are UTF-8.
inline regex::ops::PrefixStatus::Kind literal_prefix_kind(std::string_view literal, std::string_view text) {
  using Kind = regex::ops::PrefixStatus::Kind;
  // The first byte settles most pairs without a call to compare.
  if (text.size() > literal.size() || (!text.empty() && text[0] != literal[0]) ||
      literal.compare(0, text.size(), text) != 0)
    return Kind::NoMatch;
  return text.size() == literal.size() ? Kind::Complete : Kind::Prefix;
}

}  // namespace tavrel::engine::parse
