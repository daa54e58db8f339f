// The spans a parse completed and the nodes that completed each.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/parse/chart_key.h"
#include "engine/parse/u64_map.h"

namespace tavrel::engine::parse::parser {

// Which node ids completed each (nt, start, end, start ctx), grouped by
// (nt, start, start ctx): a group lists its ends in the order first met, and
// each end its node ids in order of registration. While a group's ends come
// in increasing order (the spans of a right-recursive list, met end by end)
// an end is found by a binary search and the group needs no index. Past the
// first end out of order, an end is found by a scan while its group is
// small, then through a shared hash index, and through a dense table once
// the group covers enough of the positions after its start.
class Completions {
 public:
  // One span: its end and its first node id, whose top bit says that
  // further ids follow (kept aside under the first id, which names the
  // span: a node completes one span only).
  // Trivial, so that the pool's chunks are not written before use.
  struct Entry {
    uint32_t end;
    uint32_t node;
  };

  Completions() = default;
  Completions(const Completions& o) { *this = o; }
  Completions& operator=(const Completions& o);
  Completions(Completions&&) = default;
  Completions& operator=(Completions&&) = default;

  // Adds `node` to the span; true when the end is new for its group.
  bool add(size_t nt, size_t start, size_t end, size_t ctx, size_t node);
  // The entries of (nt, start, ctx) in the order first met; none when the
  // group was never made. Valid until the next add.
  std::optional<std::span<const Entry>> group(size_t nt, size_t start, size_t ctx) const;
  // The entry of one span, or null.
  const Entry* find(const Key<4>& k) const;
  // Calls f(node id) for every node id of `e`, in order of registration.
  template <class F>
  void for_each_node(const Entry& e, F&& f) const {
    f(size_t{e.node & kIdMask});
    if (e.node & kMore)
      for (uint32_t id : extra_[more_.find(e.node & kIdMask)]) f(size_t{id});
  }
  size_t node_count(const Entry& e) const {
    return 1 + ((e.node & kMore) ? extra_[more_.find(e.node & kIdMask)].size() : 0);
  }
  // The cost against a parse's byte bound: the slots of the positions,
  // each group at a fixed cost (the group, its key, its index slots), the
  // entries and dense slots the groups were given, the indexes' keys and
  // the further node ids. Every part is counted as this parse adds it, so
  // the same parse counts the same whatever storage earlier ones left.
  size_t bytes() const { return counted_; }
  // Empties the table, keeping the groups' storage for the next parse.
  void clear();

 private:
  static constexpr uint32_t kMore = 0x80000000u;
  static constexpr uint32_t kIdMask = 0x7FFFFFFFu;
  static constexpr size_t kScan = 8;  // entries searched by a scan
  // Where the entries of all groups live: chunks that never move, each
  // group's entries contiguous in one region. A region that fills up moves
  // to one twice its size, and the old one (a power of two) is handed out
  // again by size.
  class EntryPool {
   public:
    // A region of `room` entries.
    Entry* take(size_t room);
    // Gives back a region that take() returned.
    void give(Entry* region, size_t room);
    // Forgets every region, keeping the chunks.
    void clear();

   private:
    // Chunks of 4,096 entries, twice as many each up to 65,536 (or one
    // region's worth, when larger).
    static constexpr size_t kFirstChunk = size_t{1} << 12;
    static constexpr size_t kChunk = size_t{1} << 16;
    std::vector<std::unique_ptr<Entry[]>> chunks_;
    std::vector<size_t> sizes_;                 // entries per chunk
    size_t chunk_ = 0;                          // the chunk being filled
    size_t used_ = 0;                           // entries taken from it
    std::array<std::vector<Entry*>, 32> free_;  // by log2 of the room
    uint32_t free_nonempty_ = 0;                // bit c: free_[c] has regions
  };
  struct Group {
    Entry* entries = nullptr;     // `cap` of them in the pool, `size` in use
    std::vector<uint32_t> dense;  // empty, or 1 + entry index per end - start
    uint32_t size = 0;
    uint32_t cap = 0;
    uint32_t start = 0;
    uint32_t last_end = 0;  // of the latest entry, read without touching the entries
    bool ordered = true;    // ends strictly increasing so far: no index
    bool sized = false;     // given room for the ends it is on course to reach
    std::span<Entry> list() const { return {entries, size}; }
  };
  // Gives `g` space for at least `cap` entries.
  void grow(Group& g, size_t cap);
  // Gives `g` a dense slot for each end up to start + n - 1 (it has fewer).
  void grow_dense(Group& g, size_t n);
  // Makes `g`'s dense table, for ends up to start + span - 1 at least, and
  // indexes its entries in it.
  void index_dense(Group& g, size_t span);
  // Indexes the entries of `g` from the i-th on in hashed_.
  void index_hashed(const Group& g, uint32_t group_id, size_t i);
  static constexpr size_t kGroupBytes = sizeof(Group) + sizeof(Key<3>) + 16;
  // The first groups made at a start, found without hashing; the others, and
  // any key past 32 bits, go to group_ids_ (whose dense index maps to the
  // group through hashed_groups_).
  struct StartSlot {
    uint32_t nt = 0, ctx = 0;
    uint32_t group = 0;  // 0: free; else group id + 1
  };
  static constexpr size_t kStartSlots = 2;
  size_t find_group(size_t nt, size_t start, size_t ctx) const;
  // The group of (nt, start, ctx), made when absent; true when made now.
  std::pair<size_t, bool> group_for(size_t nt, size_t start, size_t ctx);
  uint32_t locate(const Group& g, uint32_t group_id, uint32_t end) const;
  // Indexes every entry of a group that just lost its order.
  void index_all(Group& g, uint32_t group_id, size_t span);

  std::vector<std::array<StartSlot, kStartSlots>> by_start_;
  KeySet<3> group_ids_;
  std::vector<uint32_t> hashed_groups_;
  // groups_ and extra_ may hold more (emptied) lists than are in use:
  // group_count_ and extra_count_ are.
  std::vector<Group> groups_;
  size_t group_count_ = 0;
  EntryPool pool_;
  U64Map hashed_;  // (group << 32 | end) -> entry index, for groups past a scan
  U64Map more_;    // first node id -> index in extra_
  std::vector<std::vector<uint32_t>> extra_;
  size_t extra_count_ = 0;
  size_t counted_ = 0;  // bytes()
  size_t span_limit_ = 0;

 public:
  // The largest end to be met (the segment count); sizes dense tables and,
  // while no group is made, the slots per start.
  void set_positions(size_t n) {
    span_limit_ = n;
    if (group_count_ != 0) return;
    counted_ -= by_start_.size() * sizeof(by_start_[0]);
    by_start_.assign(n + 1, {});
    counted_ += by_start_.size() * sizeof(by_start_[0]);
  }
};

}  // namespace tavrel::engine::parse::parser
