// Grammar paths: routes (child position, alternative index) from a node of
// a rule-bound nonterminal down to a symbol that carries a binding.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace tavrel::engine::path {

// (child position, alternative index)
using Step = std::pair<size_t, size_t>;
using GrammarPath = std::vector<Step>;

// Shorter paths first; equal lengths compare step by step.
inline bool path_less(const GrammarPath& a, const GrammarPath& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

inline constexpr size_t kMaxPathSteps = 16;

}  // namespace tavrel::engine::path
