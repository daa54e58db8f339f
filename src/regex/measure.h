// Sizes of a Regex as a tree, computed on the shared nodes: a value built by
// repeated derivatives can hold a tree far larger than memory in a few
// shared nodes, and these tell the operations that walk the whole tree
// (printing, automata) before they start. Sizes saturate at UINT64_MAX.
#pragma once

#include <cstdint>

#include "regex/regex.h"

namespace tavrel::regex::measure {

// The largest tree the pattern reader builds, counted as if no node were
// shared; matching above it walks derivatives rather than an automaton.
inline constexpr uint64_t kMaxTreeNodes = 16777216;

// Number of nodes of the tree, each occurrence of a shared subtree counted.
uint64_t tree_nodes(const Regex& r);

// Number of nodes of the tree (each occurrence counted), or of distinct
// nodes other than the shared Empty and Epsilon (the memory the value
// holds); limit + 1 when there are more. These stop at the limit, so they
// cost at most that many steps.
uint64_t tree_nodes_up_to(const Regex& r, uint64_t limit);
uint64_t distinct_nodes(const Regex& r, uint64_t limit);

// The distinct nodes of `value` that `origin` does not hold (limit + 1 when
// there are more), and the distinct nodes of `origin`, which are all walked.
struct Beyond {
  uint64_t nodes;
  uint64_t origin_nodes;
};
Beyond nodes_beyond(const Regex& value, const Regex& origin, uint64_t limit);

// Length in bytes of ops::to_pattern(r).
uint64_t pattern_bytes(const Regex& r);

}  // namespace tavrel::regex::measure
