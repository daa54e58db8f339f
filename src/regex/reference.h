// The plain implementations of the operations that have a faster path: the
// automaton rebuilt on every call, the derivative folded character by
// character, the product searched whatever the first characters. They
// define the answers; tests compare the fast paths with them.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "regex/ops.h"

namespace tavrel::regex::ops::reference {

bool matches(const Regex& r, std::string_view text);
std::optional<size_t> match_len(const Regex& r, std::string_view text);
PrefixStatus prefix_match(const Regex& r, std::string_view text);
// Regex::has_intersection by the product automaton alone.
bool has_intersection(const Regex& a, const Regex& b);

}  // namespace tavrel::regex::ops::reference
