// What the tree text's per-node sums share (tree_text_size and
// tree_text_units): saturating arithmetic and the sizes of the ASCII parts
// of a line, which mirror the tree walk in ast.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace tavrel::engine::structure::ast::text_sums {

inline constexpr size_t kMax = std::numeric_limits<size_t>::max();

inline size_t add(size_t a, size_t b) { return a > kMax - b ? kMax : a + b; }
inline size_t mul(size_t a, size_t b) { return a && b > kMax / a ? kMax : a * b; }

inline size_t digits(uint64_t v) {
  size_t n = 1;
  while (v >= 10) v /= 10, ++n;
  return n;
}

// "nt{nt}:EvidenceId({evidence})"
inline size_t label_size(uint64_t nt, uint64_t evidence) {
  return 2 + digits(nt) + std::string_view(":EvidenceId()").size() + digits(evidence);
}

// "\nTree {i}:\n"
inline size_t header_size(size_t i) { return std::string_view("\nTree :\n").size() + digits(i); }

}  // namespace tavrel::engine::structure::ast::text_sums
