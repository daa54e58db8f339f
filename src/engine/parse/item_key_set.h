// The item keys queued in a parse, so that each item is processed once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/parse/chart_item.h"
#include "engine/parse/chart_key.h"
#include "engine/parse/open_slots.h"
#include "engine/parse/pair_set.h"

namespace tavrel::engine::parse::parser {

// A set of item keys, one small table per end position: the queue works
// through the input roughly in order, so the table in use stays in cache.
// Within a position a key whose fields are small (nt < 2^12, alt and dot
// < 2^8, ctx < 2^4: the untyped grammars, whose context stays the first)
// takes one word with its start; a larger one (nt < 2^16 - 1, alt and dot
// < 2^12, ctx < 2^24, positions < 2^31: every real grammar and input) two;
// any other goes to a plain set of its own. Each key has exactly one home,
// so membership is exact.
class ItemKeySet {
 public:
  // Whether `k` was added now.
  bool insert(const ItemKey& k) {
    // Inline, the common case: a one-word key whose end has a table that
    // takes it without growing and no bitmaps, as insert_any would find it.
    const auto& v = k.v;  // nt, alt, dot, start, end, ctx
    if (one_word(v) && v[4] < ends_) {
      EndTables& t = by_end_[v[4]];
      if (t.epoch == epoch_ && t.first.words == 0 && t.lanes.empty() && !t.small.full()) {
        const bool added = probe_insert(t.small, (uint64_t{lane_of(v)} << 32) | v[3]);
        size_ += added;
        counted_ += kSlotKeyBytes * added;
        return added;
      }
    }
    return insert_any(k);
  }
  // Makes room for the tables of ends 0 to n, and words for a table of 16
  // slots each, so that a parser's first parse does not grow the word
  // array one doubling at a time.
  void set_positions(size_t n) {
    use_ends(n + 1);
    if (words_.capacity() < 16 * (n + 2)) words_.reserve(16 * (n + 2));
  }
  size_t size() const { return size_ + wide_.size(); }
  // The cost against a parse's byte bound: the tables of the positions in
  // use, each key at a fixed cost by where it lives (a table slot, a pair
  // slot, a wide key), and the bitmaps as allocated. Every part is counted
  // as this parse adds it, so the same parse counts the same whatever
  // storage earlier ones left.
  size_t bytes() const { return counted_; }
  // Empties the set, keeping the storage of its tables for the next parse.
  void clear();

  // What rewind needs to drop the keys added since.
  struct Mark {
    size_t size = 0, counted = 0, ends = 0;
    KeySet<6>::Mark wide;
  };
  Mark mark() const { return Mark{size_, counted_, ends_, wide_.mark()}; }
  // Drops the keys added since `m`, when all of them end in [first, last],
  // and the ends made since, so that what follows counts as it would have
  // right after the mark.
  void rewind(Mark& m, size_t first, size_t last);

 private:
  // The one-word keys of a position, as (lane << 32 | start) where the
  // lane packs nt, alt, dot and ctx, in an open-addressing table. A lane
  // that holds many of the position's starts (the items of every start that
  // end here, as in a right-recursive list) moves to a bitmap over the
  // starts, checked first. Tables and bitmaps are regions of one shared
  // word array (no allocation per position).
  struct Lane {
    uint32_t lane = 0;
    uint32_t off = 0;    // of the bitmap in words_
    uint32_t words = 0;  // 0: no bitmap
  };
  struct SmallTable {
    uint32_t off = 0;    // of the slots in words_
    uint32_t slots = 0;  // a power of two, at least `room`; 0: none yet
    uint32_t size = 0;
    // The slots the table has grown to in this parse: from 8, doubled when
    // a key comes to a table three quarters full. The array may be larger,
    // left by an earlier parse; growth and the moves to bitmaps go by the
    // room, so they come at the same keys whatever came before.
    uint32_t room = 0;
    // Whether the next insert of a new key makes the room grow.
    bool full() const { return (size_t{size} + 1) * 4 > size_t{room} * 3; }
  };
  // What a key costs by where it lives: a table slot of 8 bytes, kept at
  // most three quarters full (open_slots::bytes_per_key); a wide key, and
  // its slot, in a plain set.
  static constexpr size_t kSlotKeyBytes = open_slots::bytes_per_key(sizeof(uint64_t));
  static constexpr size_t kWideKeyBytes = 2 * sizeof(ItemKey);
  struct EndTables {
    // The first dense lane sits here, the rest in `lanes`: a position
    // mostly has one, and finding it then loads no other block.
    Lane first;
    SmallTable small;
    PairSet packed;
    std::vector<Lane> lanes;
    Lane* find(uint32_t lane) {
      if (first.words != 0 && first.lane == lane) return &first;
      for (Lane& l : lanes)
        if (l.lane == lane) return &l;
      return nullptr;
    }
    size_t lane_count() const { return (first.words == 0 ? 0 : 1) + lanes.size(); }
    // The clear() the tables were last emptied after: older ones still
    // hold the keys of an earlier parse.
    uint64_t epoch = 0;
  };
  static constexpr uint64_t kEmptyWord = ~uint64_t{0};
  static uint64_t mix(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    return k ^ (k >> 29);
  }
  // Whether key `v` takes one word: (nt, alt, dot, ctx) packed as its lane
  // in the high half, the start in the low.
  static bool one_word(const decltype(ItemKey::v)& v) {
    return ((v[0] >> 12) | (v[1] >> 8) | (v[2] >> 8) | (v[5] >> 4)) == 0 && v[3] < UINT32_MAX;
  }
  static uint32_t lane_of(const decltype(ItemKey::v)& v) {
    return static_cast<uint32_t>((v[0] << 20) | (v[1] << 12) | (v[2] << 4) | v[5]);
  }
  // Adds `key` to a table that has a free slot; false when it is there.
  bool probe_insert(SmallTable& t, uint64_t key) {
    uint64_t* const slots = words_.data() + t.off;
    const size_t mask = t.slots - 1;
    for (size_t i = mix(key) & mask;; i = (i + 1) & mask) {
      if (slots[i] == kEmptyWord) {
        slots[i] = key;
        ++t.size;
        return true;
      }
      if (slots[i] == key) return false;
    }
  }
  // insert, for every key.
  bool insert_any(const ItemKey& k);
  // Moves the lanes of `t` that are dense enough to bitmaps; `end` bounds
  // the starts.
  void promote(EndTables& t, size_t end);
  // Makes ends below `n` usable.
  void use_ends(size_t n);
  // Empties the tables of one end.
  void clear_end(EndTables& t);
  // The tables of end `e`, emptied first if an earlier parse left them.
  EndTables& tables_of(size_t e) {
    EndTables& t = by_end_[e];
    if (t.epoch != epoch_) [[unlikely]]
      clear_end(t);
    return t;
  }
  bool small_insert(SmallTable& t, uint64_t key);
  // A region of `words` (a power of two) words of words_, and its return.
  uint32_t take(size_t words);
  void give(uint32_t off, size_t words);
  // by_end_ may hold more (cleared) tables than are in use: ends_ are.
  std::vector<EndTables> by_end_;
  size_t ends_ = 0;
  KeySet<6> wide_;
  std::vector<uint64_t> words_;
  std::array<std::vector<uint32_t>, 32> free_;  // regions given back, by log2 of their words
  size_t size_ = 0;                             // keys outside wide_
  size_t counted_ = 0;                          // bytes()
  size_t grown_ = 0;                            // the room of the last table that moved
  // Counts the clears: each end's tables are emptied when first used after
  // one, so a parse touches them once (not once to empty, once to fill).
  uint64_t epoch_ = 0;
};

}  // namespace tavrel::engine::parse::parser
