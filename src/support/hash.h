// Hash mixing for immutable values that cache a structural hash per node
// (regular expressions, type terms): one step folds a 64-bit value into a
// running hash, so equal values built anywhere hash alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace tavrel::support::hash {

inline size_t mix(size_t h, uint64_t v) {
  uint64_t x = h ^ (v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2));
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  return static_cast<size_t>(x);
}

inline size_t str_hash(std::string_view s) { return std::hash<std::string_view>{}(s); }

}  // namespace tavrel::support::hash
