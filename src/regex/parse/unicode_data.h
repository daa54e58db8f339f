// Unicode data for the pattern reader, all of it taken from ICU: simple
// case-folding classes, the Perl classes, the properties that \p{..} can
// name (with loose name matching), and the character predicates the syntax
// itself needs. Range lists never end inside the surrogate block.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "regex/parse/class_set.h"
#include "result.h"

namespace tavrel::regex::parse::unicode {

// Simple case folding: code points grouped by their default simple fold.
struct FoldTable {
  // Sorted code points that share their fold with at least one other one,
  // each with the index of its group in `groups`.
  std::vector<std::pair<uint32_t, uint32_t>> members;
  std::vector<std::vector<uint32_t>> groups;
};
const FoldTable& fold_table();

// Calls f(c) for every member of the folding class of every code point in
// [lo, hi] that has a folding partner (the code point itself included).
template <class F>
void for_each_fold_partner(uint32_t lo, uint32_t hi, F&& f) {
  const FoldTable& t = fold_table();
  auto it = std::lower_bound(t.members.begin(), t.members.end(), std::pair<uint32_t, uint32_t>{lo, 0});
  for (; it != t.members.end() && it->first <= hi; ++it) {
    for (uint32_t c : t.groups[it->second]) f(c);
  }
}

// \d, \s, \w with Unicode on.
std::vector<ClassRange> perl_digit();
std::vector<ClassRange> perl_space();
std::vector<ClassRange> perl_word();

// \pX, \p{name} and \p{name=value}. For the one-letter and named forms
// pass has_value = false and the name alone.
Result<std::vector<ClassRange>> property_class(std::string_view name, bool has_value, std::string_view value);

// The loose form of a property name or value: ASCII letters lowered,
// spaces, '_' and '-' dropped, non-ASCII dropped, a leading "is" ignored.
std::string normalize_name(std::string_view name);

bool is_white_space(char32_t c);
bool is_alphabetic(char32_t c);
bool is_alphanumeric(char32_t c);

}  // namespace tavrel::regex::parse::unicode
