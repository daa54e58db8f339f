// An insert-only map from 64-bit keys to 32-bit values, for the completion
// table's indexes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/parse/open_slots.h"

namespace tavrel::engine::parse::parser {

// An insert-only map from 64-bit keys to 32-bit values, inline in the
// slots; the all-ones key marks an empty slot.
class U64Map {
 public:
  static constexpr uint32_t npos = ~uint32_t{0};
  uint32_t find(uint64_t key) const;
  // Sets the value of a key that is not yet present.
  void insert_new(uint64_t key, uint32_t value);
  size_t size() const { return size_; }
  // What a key costs against a parse's byte bound.
  static constexpr size_t kBytesPerKey = open_slots::bytes_per_key(2 * sizeof(uint64_t));
  void clear();

 private:
  struct Slot {
    uint64_t key = ~uint64_t{0};
    uint32_t value = 0;
  };
  static_assert(kBytesPerKey == open_slots::bytes_per_key(sizeof(Slot)));
  static uint64_t hash(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    return k ^ (k >> 29);
  }

  std::vector<Slot> slots_;  // a power of two, or empty
  size_t size_ = 0;
};

}  // namespace tavrel::engine::parse::parser
