// U64Map's probing and growth.
#include "engine/parse/u64_map.h"

#include <algorithm>

#include "engine/parse/open_slots.h"

namespace tavrel::engine::parse::parser {

using open_slots::kEmpty;
using open_slots::rehash;
using open_slots::slots_for_one_more;

// Keys are never removed, so each probe run has no gaps, and the first empty slot ends the search.
// The size check also avoids masking an empty slot vector.
uint32_t U64Map::find(uint64_t key) const {
  if (size_ == 0) return npos;
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.key == kEmpty) return npos;
    if (s.key == key) return s.value;
  }
}

void U64Map::insert_new(uint64_t key, uint32_t value) {
  // Rehashes occupied slots into the new table before probing, whenever slots_for_one_more asks
  // for a different slot count.
  if (const size_t next = slots_for_one_more(size_, slots_.size(), 64); next != slots_.size())
    rehash(
        slots_, next, [](const Slot& s) { return s.key != kEmpty; }, [](const Slot& s) { return hash(s.key); });
  const size_t mask = slots_.size() - 1;
  size_t i = hash(key) & mask;
  while (slots_[i].key != kEmpty) i = (i + 1) & mask;
  slots_[i] = Slot{key, value};
  ++size_;
}

void U64Map::clear() {
  // Clearing leaves the slot count for the next parse.
  if (size_ != 0) std::fill(slots_.begin(), slots_.end(), Slot{});
  size_ = 0;
}

}  // namespace tavrel::engine::parse::parser
