// The intermediate form to a Regex tree, and the reader Regex::from_str.
#pragma once

#include <cstdint>
#include <string>

#include "regex/measure.h"
#include "regex/parse/hir.h"
#include "regex/regex.h"
#include "result.h"

namespace tavrel::regex::parse {

using measure::kMaxTreeNodes;

// "pattern too large: its expression would exceed 16777216 nodes"
std::string too_large_message();

// Nodes the translation of h would have, unshared, saturating at UINT64_MAX.
// With classes_as_one, every class counts as one node: an upper bound of the
// translation's Regex::automaton_weight.
uint64_t translated_size(const Hir& h, bool classes_as_one = false);

// "pattern too large: its automaton would exceed 4194304 nodes"
std::string automaton_too_large_message();

// The translation: capture groups vanish, empties and assertions become
// Epsilon, literals left-nested Char chains, classes left folds of their
// ranges, repetitions expanded by count. Call only on a tree whose
// translated_size is acceptable.
Regex from_hir(const Hir& h);

}  // namespace tavrel::regex::parse
