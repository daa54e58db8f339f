// The characters that can begin a text of a language, read off the tree
// without building an automaton, and the test that lets
// Regex::has_intersection answer "no" from them alone.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "regex/regex.h"

namespace tavrel::regex {

// Sorted, merged intervals that hold every character beginning a nonempty
// text of r's language (a superset: parts of r whose language is empty
// still count), or nullopt when the walk would visit more than max_nodes
// nodes (shared subtrees counted per path).
std::optional<std::vector<std::pair<char32_t, char32_t>>> first_chars(const Regex& r, size_t max_nodes);

// A sound reason for a and b to share no text: not both languages hold the
// empty text, so a shared text would be nonempty, and no character begins
// a text of both (first_chars of the two, within a small walk, are
// disjoint). False says nothing.
bool first_chars_disjoint(const Regex& a, const Regex& b);

}  // namespace tavrel::regex
