// The per-position tables of item keys.
#include "engine/parse/item_key_set.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "engine/parse/open_slots.h"

namespace tavrel::engine::parse::parser {

using open_slots::kEmpty;

bool ItemKeySet::insert_any(const ItemKey& k) {
  const auto& v = k.v;  // nt, alt, dot, start, end, ctx
  if (v[0] < 0xFFFF && v[1] < (1u << 12) && v[2] < (1u << 12) && v[5] < (1u << 24) && v[3] <= UINT32_MAX &&
      v[4] < (size_t{1} << 31)) {
    if (v[4] >= ends_) use_ends(std::max<size_t>(v[4] + 1, ends_ * 2));
    EndTables& t = tables_of(v[4]);
    bool added;
    if (one_word(v)) {
      const uint32_t lane = lane_of(v);
      Lane* const dense = t.find(lane);
      if (dense && v[3] < size_t{dense->words} * 64) {
        uint64_t& word = words_[dense->off + (v[3] >> 6)];
        const uint64_t bit = uint64_t{1} << (v[3] & 63);
        added = !(word & bit);
        word |= bit;
        size_ += added;
        return added;
      }
      // Starts never pass the end, so a lane's bitmap covers all of them;
      // anything else stays in the table.
      if (t.small.full() && t.small.size >= 64) {
        const size_t lanes_before = t.lane_count();
        promote(t, v[4]);
        if (t.lane_count() != lanes_before) return insert_any(k);
      }
      added = small_insert(t.small, (uint64_t{lane} << 32) | v[3]);
      counted_ += kSlotKeyBytes * added;
    } else {
      added = t.packed.insert((uint64_t{v[0]} << 48) | (uint64_t{v[1]} << 36) | (uint64_t{v[2]} << 24) | v[5], v[3]);
      counted_ += PairSet::kBytesPerKey * added;
    }
    size_ += added;
    return added;
  }
  const bool added = wide_.insert(k).second;
  counted_ += kWideKeyBytes * added;
  return added;
}

uint32_t ItemKeySet::take(size_t words) {
  std::vector<uint32_t>& spare = free_[std::countr_zero(words)];
  if (!spare.empty()) {
    const uint32_t off = spare.back();
    spare.pop_back();
    return off;
  }
  const uint32_t off = narrow(words_.size());
  words_.resize(words_.size() + words);
  return off;
}

void ItemKeySet::give(uint32_t off, size_t words) { free_[std::countr_zero(words)].push_back(off); }

bool ItemKeySet::small_insert(SmallTable& t, uint64_t key) {
  // The room grows as in any parse; the slots only when the room passes
  // those an earlier parse left.
  if (t.full()) {
    t.room = t.room == 0 ? 8 : t.room * 2;
    if (t.room > t.slots) {
      // A table's first slots are as many as the last table that moved
      // grew to (at most 16): neighbouring ends take similar numbers of
      // keys, so it seldom moves again.
      const size_t slots = t.slots == 0 ? std::max<size_t>(t.room, std::min<size_t>(grown_, 16)) : t.room;
      if (t.slots != 0) grown_ = t.room;
      const uint32_t off = take(slots);
      std::fill_n(words_.begin() + off, slots, kEmptyWord);
      const size_t mask = slots - 1;
      for (size_t j = 0; j < t.slots; ++j) {
        const uint64_t k = words_[t.off + j];
        if (k == kEmptyWord) continue;
        size_t i = mix(k) & mask;
        while (words_[off + i] != kEmptyWord) i = (i + 1) & mask;
        words_[off + i] = k;
      }
      if (t.slots != 0) give(t.off, t.slots);
      t.off = off;
      t.slots = static_cast<uint32_t>(slots);
    }
  }
  return probe_insert(t, key);
}

void ItemKeySet::promote(EndTables& t, size_t end) {
  // A bitmap of end + 1 bits pays once it replaces enough table slots.
  std::vector<uint64_t> keys;
  keys.reserve(t.small.size);
  for (size_t i = 0; i < t.small.slots; ++i)
    if (words_[t.small.off + i] != kEmpty) keys.push_back(words_[t.small.off + i]);
  std::vector<std::pair<uint32_t, size_t>> counts;  // lane, keys
  for (uint64_t k : keys) {
    const uint32_t lane = static_cast<uint32_t>(k >> 32);
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == lane; });
    if (it == counts.end()) counts.emplace_back(lane, 1);
    else ++it->second;
    if (counts.size() > 64) return;  // many sparse lanes: leave the table as it is
  }
  std::vector<uint32_t> moved;
  for (const auto& [lane, n] : counts)
    if (n >= 32 && n * 16 * 8 >= end + 1) moved.push_back(lane);
  if (moved.empty()) return;
  std::vector<uint64_t> rest;
  for (uint64_t k : keys) {
    const uint32_t lane = static_cast<uint32_t>(k >> 32);
    const uint32_t start = static_cast<uint32_t>(k);
    if (std::find(moved.begin(), moved.end(), lane) == moved.end()) {
      rest.push_back(k);
      continue;
    }
    Lane* it = t.find(lane);
    if (!it) {
      const size_t words = end / 64 + 1;
      const uint32_t off = take(std::bit_ceil(words));
      std::fill_n(words_.begin() + off, words, uint64_t{0});
      it = t.first.words == 0 ? &t.first : &t.lanes.emplace_back();
      *it = Lane{lane, off, narrow(words)};
      counted_ += std::bit_ceil(words) * sizeof(uint64_t) + sizeof(Lane);
    }
    if (start < size_t{it->words} * 64) {
      words_[it->off + (start >> 6)] |= uint64_t{1} << (start & 63);
      counted_ -= kSlotKeyBytes;  // the key left its slot
    } else {
      rest.push_back(k);
    }
  }
  // The table starts over with the keys left, as a fresh one would, in
  // slots of its new size (the large ones go to the next end that fills).
  give(t.small.off, t.small.slots);
  t.small = SmallTable{};
  for (uint64_t k : rest) small_insert(t.small, k);
}

void ItemKeySet::use_ends(size_t n) {
  for (size_t e = n; e < ends_; ++e) clear_end(by_end_[e]);
  counted_ = counted_ + n * sizeof(EndTables) - ends_ * sizeof(EndTables);
  ends_ = n;
  if (by_end_.size() < n) by_end_.resize(n);
}

void ItemKeySet::clear_end(EndTables& t) {
  // The table keeps its slots (emptied) for the next keys of this end; the
  // bitmaps go back to the pool.
  if (t.small.size != 0) std::fill_n(words_.begin() + t.small.off, t.small.slots, kEmpty);
  t.small.size = 0;
  t.small.room = 0;
  if (t.first.words != 0) give(t.first.off, std::bit_ceil(size_t{t.first.words}));
  for (const Lane& l : t.lanes) give(l.off, std::bit_ceil(size_t{l.words}));
  t.first = Lane{};
  t.lanes.clear();
  t.packed.clear();
  t.epoch = epoch_;
}

void ItemKeySet::clear() {
  ++epoch_;
  ends_ = 0;
  grown_ = 0;
  wide_ = KeySet<6>{};
  size_ = counted_ = 0;
}

void ItemKeySet::rewind(Mark& m, size_t first, size_t last) {
  for (size_t e = first; e <= last && e < ends_; ++e) clear_end(by_end_[e]);
  // Ends past last were made, but took no key.
  ends_ = std::min(ends_, m.ends);
  wide_.rewind(m.wide);
  size_ = m.size;
  counted_ = m.counted;
}

}  // namespace tavrel::engine::parse::parser
