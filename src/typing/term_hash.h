// The hash mixing shared by terms and the evidence built from them: node
// hashes are cached at construction and combined with these, so two equal
// values hash alike wherever they were built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace tavrel::typing::term::detail {

inline size_t mix(size_t h, uint64_t v) {
  uint64_t x = h ^ (v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2));
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  return static_cast<size_t>(x);
}

inline size_t str_hash(std::string_view s) { return std::hash<std::string_view>{}(s); }

}  // namespace tavrel::typing::term::detail
