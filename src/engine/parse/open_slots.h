// What the open-addressing tables of the chart (PairSet, U64Map) share: an
// all-ones word marks an empty slot, and a table grows by rehashing into a
// larger power of two once it is three quarters full. The tables keep their
// slot array when cleared, so the tables of a parse reuse those of the
// parse before; what they count against a parse's byte bound is their
// keys, at a fixed cost each, so the bound does not depend on what was
// parsed before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tavrel::engine::parse::parser::open_slots {

inline constexpr uint64_t kEmpty = ~uint64_t{0};

// Moves the live slots to a fresh array of `next` slots (a power of two).
template <class Slot, class Live, class Home>
void rehash(std::vector<Slot>& slots, size_t next, Live live, Home home) {
  std::vector<Slot> grown(next);
  const size_t mask = next - 1;
  for (const Slot& s : slots) {
    if (!live(s)) continue;
    size_t i = home(s) & mask;
    while (live(grown[i])) i = (i + 1) & mask;
    grown[i] = s;
  }
  slots = std::move(grown);
}

// The slots a table of `size` keys about to take one more needs: the same,
// or twice as many (at least `first`) once that key would fill it past
// three quarters.
inline size_t slots_for_one_more(size_t size, size_t slots, size_t first) {
  if ((size + 1) * 4 <= slots * 3) return slots;
  return slots == 0 ? first : slots * 2;
}

// A table's cost against the byte bound per key: a slot of `slot_bytes`,
// twice over, since a table between three eighths and three quarters full
// has 4/3 to 8/3 slots per key.
inline constexpr size_t bytes_per_key(size_t slot_bytes) { return 2 * slot_bytes; }

}  // namespace tavrel::engine::parse::parser::open_slots
