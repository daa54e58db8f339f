// The regular language a type leaf holds: a `Regex` with the literal-text
// reading and printing of type text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "regex/regex.h"

namespace tavrel::typing::pattern {

struct Pattern {
  regex::Regex regex;

  // Literal type text: trimmed, one pair of single quotes removed.
  static Pattern raw(std::string_view text);
  // The literal text for a plain literal, else the expression's readable text.
  std::string to_string() const;
  bool operator==(const Pattern& o) const { return regex == o.regex; }
  size_t hash() const { return regex.hash(); }
};

}  // namespace tavrel::typing::pattern
