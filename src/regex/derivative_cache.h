// Memoised simplified derivatives of one expression: each canonical
// (simplified) derivative reached is interned once, with a move per
// alphabet class, so reading a character from a state seen before is a
// table look-up. The trees are exactly simplify(derivative(r, text)).
//
// States stay small (kMaxStateNodes) and the cache stays within
// kCacheBudgetBytes (cleared when full); a text that leads to a larger
// state is left to the plain fold. The cache never holds the root node of
// its own expression (it works on a fresh copy of it), so a root that owns
// its cache is never part of a cycle. One call at a time runs on a cache
// (the compiled value parks it in a CacheSlot).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "regex/alphabet.h"
#include "regex/regex.h"

namespace tavrel::regex {

// A node of its own with r's children (r itself for Empty and Epsilon, the
// shared singletons), so that nothing built from it holds r's node.
Regex fresh_copy(const Regex& r);

class DerivativeCache {
 public:
  // Largest state tree kept, in nodes (every occurrence counted).
  static constexpr size_t kMaxStateNodes = 4096;

  // `alphabet` must be r's (it outlives this cache). Holds only a fresh
  // copy of r's root node.
  DerivativeCache(const Regex& r, const Alphabet& alphabet);

  // simplify(derivative(r, text)), or nullopt when some state on the way is
  // larger than kMaxStateNodes.
  std::optional<Regex> simplified_derivative(std::string_view text);

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  uint32_t intern(const Regex& tree);
  void reset();
  void note_loop(uint32_t s, uint32_t k);

  const Alphabet& alphabet_;
  Regex start_tree_;
  std::vector<Regex> states_;
  std::unordered_map<Regex, uint32_t, RegexHash> ids_;
  std::vector<int32_t> next_;  // state * classes + class; -1 unknown
  std::vector<int32_t> accel_;
  std::vector<std::array<uint8_t, 256>> loops_;
  uint32_t start_ = kNone;
  size_t bytes_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace tavrel::regex
