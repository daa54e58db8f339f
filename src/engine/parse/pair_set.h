// An insert-only set of pairs of words, for the item keys of a position
// that take two words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/parse/open_slots.h"

namespace tavrel::engine::parse::parser {

// An insert-only set of two-word keys, kept inline in the slots. The all-ones
// first word marks an empty slot, so no key may have it.
class PairSet {
 public:
  bool insert(uint64_t a, uint64_t b);
  bool contains(uint64_t a, uint64_t b) const;
  size_t size() const { return size_; }
  // What a key costs against a parse's byte bound.
  static constexpr size_t kBytesPerKey = open_slots::bytes_per_key(2 * sizeof(uint64_t));
  // Empties the set, keeping its storage.
  void clear();

 private:
  struct Slot {
    uint64_t a = ~uint64_t{0};
    uint64_t b = 0;
  };
  static_assert(kBytesPerKey == open_slots::bytes_per_key(sizeof(Slot)));
  static uint64_t hash(uint64_t a, uint64_t b) {
    uint64_t h = a * 0x9e3779b97f4a7c15ull ^ (b + 0x632be59bd9b4e019ull) * 0xff51afd7ed558ccdull;
    return h ^ (h >> 31);
  }

  std::vector<Slot> slots_;  // a power of two, or empty
  size_t size_ = 0;
};

}  // namespace tavrel::engine::parse::parser
