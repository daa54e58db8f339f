// PairSet's probing and growth.
#include "engine/parse/pair_set.h"

#include <algorithm>

#include "engine/parse/open_slots.h"

namespace tavrel::engine::parse::parser {

using open_slots::kEmpty;
using open_slots::rehash;
using open_slots::slots_for_one_more;

// Grows before probing, whether or not the key is new: slots_for_one_more gives 8 slots for an
// empty set, or doubles once this key would pass three quarters full (6 keys in 8 slots: 7 * 4 =
// 28 > 24, so 16), so the probe below always meets an empty slot and ends.
bool PairSet::insert(uint64_t a, uint64_t b) {
  if (const size_t next = slots_for_one_more(size_, slots_.size(), 8); next != slots_.size())
    rehash(
        slots_, next, [](const Slot& s) { return s.a != kEmpty; }, [](const Slot& s) { return hash(s.a, s.b); });
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash(a, b) & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.a == kEmpty) {
      s.a = a;
      s.b = b;
      ++size_;
      return true;
    }
    if (s.a == a && s.b == b) return false;
  }
}

bool PairSet::contains(uint64_t a, uint64_t b) const {
  // A set that never took a key may have no slots, and its mask would wrap from zero, so the probe
  // is skipped.
  if (size_ == 0) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash(a, b) & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.a == kEmpty) return false;
    if (s.a == a && s.b == b) return true;
  }
}

void PairSet::clear() {
  // Skips the fill when no key went in; the slots stay allocated for the next parse to reuse.
  if (size_ != 0) std::fill(slots_.begin(), slots_.end(), Slot{});
  size_ = 0;
}

}  // namespace tavrel::engine::parse::parser
