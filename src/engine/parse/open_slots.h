// What the open-addressing tables of the chart (PairSet, U64Map) share: an
// all-ones word marks an empty slot, and a table grows by rehashing into a
// larger power of two. The tables keep their slot array when cleared, so
// the tables of a parse reuse those of the parse before; bytes() and
// full() count the room the table would have if grown afresh in this
// parse, so limits and decisions do not depend on what was parsed before.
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

// The room of a table about to take one more key: it doubles (from
// `first`) once that key would fill it past three quarters. Returns
// whether the array must grow to match.
template <class Slot>
bool make_room(size_t size, size_t& room, size_t first, const std::vector<Slot>& slots) {
  if ((size + 1) * 4 <= room * 3) return false;
  room = room == 0 ? first : room * 2;
  return room > slots.size();
}

}  // namespace tavrel::engine::parse::parser::open_slots
