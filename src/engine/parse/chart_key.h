// The keys of the chart's tables: fixed tuples of machine words (nonterminal,
// alternative, dot, positions, context ids), hashed as one, and the flat
// sets and maps over them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "engine/parse/flat_table.h"

namespace tavrel::engine::parse::parser {

// A fixed tuple of machine words, hashed as one key.
template <size_t N>
struct Key {
  std::array<size_t, N> v;
  bool operator==(const Key& o) const {
    for (size_t i = 0; i < N; ++i)
      if (v[i] != o.v[i]) return false;
    return true;
  }
};
struct KeyHash {
  template <size_t N>
  size_t operator()(const Key<N>& k) const noexcept {
    uint64_t h = 0x9e3779b97f4a7c15ull;
    for (size_t x : k.v) {
      h ^= x + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
      h *= 0xff51afd7ed558ccdull;
      h ^= h >> 33;
    }
    return static_cast<size_t>(h);
  }
};

template <size_t N>
using KeySet = flat::FlatIndex<Key<N>, KeyHash>;
template <size_t N, class V>
using KeyMap = flat::FlatMap<Key<N>, V, KeyHash>;

// The 32-bit form of a chart position, count or node id; throws
// std::length_error past 32 bits (the parser bounds them before any is made).
inline uint32_t narrow(size_t v) {
  if (v > UINT32_MAX) throw std::length_error("chart position or node id past 32 bits");
  return static_cast<uint32_t>(v);
}

}  // namespace tavrel::engine::parse::parser
