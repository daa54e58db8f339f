// The completion groups and their indexes.
#include "engine/parse/completions.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace tavrel::engine::parse::parser {

// Finds the index of g's entry ending at `end`, or U64Map::npos. An ordered group checks its last
// end and then binary-searches. An unordered one uses its dense slots, a scan while it is short,
// or hashed_ keyed by group id in the high word and end in the low.
uint32_t Completions::locate(const Group& g, uint32_t group_id, uint32_t end) const {
  const std::span<const Entry> list = g.list();
  if (g.ordered) {
    // The last end first: a new span of a long list ends past it.
    if (list.empty() || end > g.last_end) return U64Map::npos;
    if (end == g.last_end) return static_cast<uint32_t>(list.size() - 1);
    const auto it =
        std::lower_bound(list.begin(), list.end(), end, [](const Entry& x, uint32_t v) { return x.end < v; });
    return it->end == end ? static_cast<uint32_t>(it - list.begin()) : U64Map::npos;
  }
  if (!g.dense.empty()) {
    const size_t off = end - g.start;
    // Dense slots hold the entry's index plus one, so 0 marks a position where no entry ends.
    return off < g.dense.size() && g.dense[off] ? g.dense[off] - 1 : U64Map::npos;
  }
  if (list.size() <= kScan) {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].end == end) return static_cast<uint32_t>(i);
    return U64Map::npos;
  }
  return hashed_.find((uint64_t{group_id} << 32) | end);
}

// A key whose start is past by_start_, or whose nt or ctx needs more than 32 bits, never gets a
// slot. Neither does a key that came after its start's slots filled; both kinds live only in
// group_ids_.
size_t Completions::find_group(size_t nt, size_t start, size_t ctx) const {
  if (start < by_start_.size() && nt <= UINT32_MAX && ctx <= UINT32_MAX) {
    for (const StartSlot& s : by_start_[start]) {
      if (s.group == 0) return KeySet<3>::npos;  // slots fill in order
      if (s.nt == nt && s.ctx == ctx) return s.group - 1;
    }
  }
  const size_t i = group_ids_.find(Key<3>{{nt, start, ctx}});
  return i == KeySet<3>::npos ? i : hashed_groups_[i];
}

// A new group's id is always group_count_, the one add creates next. A slot stores it plus one, so
// 0 keeps meaning empty.
std::pair<size_t, bool> Completions::group_for(size_t nt, size_t start, size_t ctx) {
  if (start < by_start_.size() && nt <= UINT32_MAX && ctx <= UINT32_MAX) {
    for (StartSlot& s : by_start_[start]) {
      if (s.group == 0) {
        s = StartSlot{static_cast<uint32_t>(nt), static_cast<uint32_t>(ctx), narrow(group_count_ + 1)};
        return {group_count_, true};
      }
      if (s.nt == nt && s.ctx == ctx) return {s.group - 1, false};
    }
  }
  const auto [i, fresh] = group_ids_.insert(Key<3>{{nt, start, ctx}});
  if (fresh) {
    hashed_groups_.push_back(narrow(group_count_));
    counted_ += sizeof(uint32_t);
  }
  return {hashed_groups_[i], fresh};
}

// With room 16 and only a 64-entry region given back, the region's upper 32 entries go to the 32
// class and the next 16 to the 16 class. Its first 16 are returned. A request that finds no free
// region of its size or larger comes off the current chunk.
Completions::Entry* Completions::EntryPool::take(size_t room) {
  if (std::has_single_bit(room)) {
    // The smallest region given back that is large enough, split in halves
    // down to the size asked for (the halves left over are handed out in
    // turn): the regions of groups that moved on serve the younger ones.
    const size_t want = static_cast<size_t>(std::countr_zero(room));
    // The sizes that have regions, at or above the one asked for.
    const uint32_t sizes = want < free_.size() ? free_nonempty_ >> want << want : 0;
    if (sizes != 0) {
      size_t c = static_cast<size_t>(std::countr_zero(sizes));
      Entry* r = free_[c].back();
      free_[c].pop_back();
      if (free_[c].empty()) free_nonempty_ &= ~(uint32_t{1} << c);
      while (c > want) {
        --c;
        free_[c].push_back(r + (size_t{1} << c));
        free_nonempty_ |= uint32_t{1} << c;
      }
      return r;
    }
  }
  // Chunks too full for the request are passed over and not revisited until clear.
  while (chunk_ < chunks_.size() && used_ + room > sizes_[chunk_]) {
    ++chunk_;
    used_ = 0;
  }
  if (chunk_ == chunks_.size()) {
    // Each new chunk doubles kFirstChunk once per chunk already made, up to four times, and never
    // goes past kChunk. A larger request gets a chunk of exactly its size.
    const size_t size = std::max(room, std::min(kChunk, kFirstChunk << std::min<size_t>(chunks_.size(), 4)));
    chunks_.push_back(std::make_unique_for_overwrite<Entry[]>(size));
    sizes_.push_back(size);
    used_ = 0;
  }
  Entry* r = chunks_[chunk_].get() + used_;
  used_ += room;
  return r;
}

void Completions::EntryPool::give(Entry* region, size_t room) {
  // Regions that are not a power of two in size, such as the span-sized ones add asks for, are not
  // recorded. Their space comes back only when the pool is cleared.
  if (!std::has_single_bit(room)) return;
  const auto c = static_cast<size_t>(std::countr_zero(room));
  free_[c].push_back(region);
  free_nonempty_ |= uint32_t{1} << c;
}

// The chunks stay allocated and are handed out again from the first, so the free lists, which
// point into them, are dropped.
void Completions::EntryPool::clear() {
  chunk_ = 0;
  used_ = 0;
  for (auto& spare : free_) spare.clear();
  free_nonempty_ = 0;
}

Completions& Completions::operator=(const Completions& o) {
  if (this == &o) return *this;
  by_start_ = o.by_start_;
  group_ids_ = o.group_ids_;
  hashed_groups_ = o.hashed_groups_;
  groups_.assign(o.groups_.begin(), o.groups_.begin() + static_cast<std::ptrdiff_t>(o.group_count_));
  group_count_ = o.group_count_;
  hashed_ = o.hashed_;
  more_ = o.more_;
  extra_ = o.extra_;
  extra_count_ = o.extra_count_;
  counted_ = o.counted_;
  span_limit_ = o.span_limit_;
  // The copied groups still point into o's pool: give them regions here.
  pool_.clear();
  for (Group& g : groups_) {
    if (!g.entries) continue;
    Entry* own = pool_.take(g.cap);
    std::copy(g.entries, g.entries + g.size, own);
    g.entries = own;
  }
  return *this;
}

// counted_ grows only by the added capacity, since the old region goes back to the pool.
void Completions::grow(Group& g, size_t cap) {
  if (cap <= g.cap) return;
  Entry* moved = pool_.take(cap);
  if (g.size != 0) std::copy(g.entries, g.entries + g.size, moved);
  if (g.entries) pool_.give(g.entries, g.cap);
  g.entries = moved;
  counted_ += (cap - g.cap) * sizeof(Entry);
  g.cap = narrow(cap);
}

void Completions::grow_dense(Group& g, size_t n) {
  if (n <= g.dense.size()) return;
  counted_ += (n - g.dense.size()) * sizeof(uint32_t);
  g.dense.resize(n, 0);
}

void Completions::index_dense(Group& g, size_t span) {
  grow_dense(g, span);
  for (size_t i = 0; i < g.size; ++i) {
    const uint32_t off = g.entries[i].end - g.start;
    grow_dense(g, size_t{off} + 1);
    g.dense[off] = static_cast<uint32_t>(i + 1);
  }
}

// Returns true if the group gains a new end. Returns false if the span already has a node, in
// which case `node` is recorded as another one.
bool Completions::add(size_t nt, size_t start, size_t end, size_t ctx, size_t node) {
  const auto [gid, fresh] = group_for(nt, start, ctx);
  if (fresh) {
    // Slots past group_count_ survive clear, so every field of a reused slot is reset here; dense
    // keeps its capacity.
    if (group_count_ == groups_.size()) groups_.emplace_back();
    Group& made = groups_[group_count_++];
    made.entries = nullptr;
    made.dense.clear();
    made.size = 0;
    made.cap = 0;
    made.start = narrow(start);
    made.last_end = 0;
    made.ordered = true;
    made.sized = false;
    counted_ += kGroupBytes;
  }
  const uint32_t group_id = narrow(gid);
  Group& g = groups_[gid];
  const uint32_t e = narrow(end);
  const uint32_t found = locate(g, group_id, e);
  if (found != U64Map::npos) {
    Entry& entry = g.entries[found];
    const uint32_t first = entry.node & kIdMask;
    // The first extra node of a span sets kMore on the entry and maps the entry's own node id to a
    // list in extra_. Every later node is appended to that list.
    if (!(entry.node & kMore)) {
      entry.node |= kMore;
      more_.insert_new(first, narrow(extra_count_));
      if (extra_count_ == extra_.size()) extra_.emplace_back();
      extra_[extra_count_++].clear();
      counted_ += U64Map::kBytesPerKey + sizeof(std::vector<uint32_t>);
    }
    extra_[more_.find(first)].push_back(narrow(node));
    counted_ += sizeof(uint32_t);
    return false;
  }
  const uint32_t index = g.size;
  if (node > kIdMask) throw std::length_error("chart node id past 31 bits");
  const bool in_order = g.size == 0 || e > g.last_end;
  // Capacity doubles from 1 and so stays a power of two, which the pool can recycle.
  if (g.size == g.cap) grow(g, g.cap ? size_t{g.cap} * 2 : 1);
  g.entries[g.size++] = Entry{e, static_cast<uint32_t>(node)};
  g.last_end = e;
  // Counts the positions from start through span_limit_: start 10 with span_limit_ 50 gives 41,
  // and a start past the limit gives 1.
  const size_t span = (span_limit_ > start ? span_limit_ - start : 0) + 1;
  if (g.ordered) {
    if (!in_order) {
      g.ordered = false;
      // Binary search no longer holds once an end arrives out of order, so the whole group is
      // indexed.
      index_all(g, group_id, span);
    } else if (!g.sized && g.size > kScan && size_t{g.size} * 8 >= span) {
      // Room for an entry per position: no growth slack in the largest
      // groups. The space is for the ends the group is on course to reach
      // (its share of the positions so far), which is every position in a
      // plain list and every other one in a list with separators.
      g.sized = true;
      const size_t covered = size_t{g.last_end} - g.start + 1;
      // Example: span 1001, start 0, 130 entries ending by 259, with kScan below 130. covered is
      // 260 and 130*1001/260 = 500; adding 16 and 1 gives 517, the every-other-position pace.
      grow(g, std::min(span, g.size * span / covered + g.size / 8 + 1));
    }
    return true;
  }
  if (!g.dense.empty()) {
    grow_dense(g, size_t{e} - g.start + 1);
    g.dense[e - g.start] = index + 1;
  } else if (g.size > kScan) {
    // A group with an entry for at least one position in eight switches to dense slots. Sparser
    // groups go to hashed_.
    if (size_t{g.size} * 8 >= span) {
      // Dense enough: one slot per position after the start, and room for
      // an entry per position (no growth slack in the largest groups).
      grow(g, span);
      index_dense(g, span);
    } else {
      // Just past kScan, the earlier entries were found by scanning and were never hashed, so
      // hashing starts at 0. After that, only the new entry is added.
      index_hashed(g, group_id, g.size == kScan + 1 ? 0 : index);
    }
  }
  return true;
}

void Completions::index_all(Group& g, uint32_t group_id, size_t span) {
  if (g.size <= kScan) return;  // a scan finds them
  if (size_t{g.size} * 8 >= span) {
    index_dense(g, span);
    return;
  }
  index_hashed(g, group_id, 0);
}

void Completions::index_hashed(const Group& g, uint32_t group_id, size_t i) {
  for (; i < g.size; ++i) {
    hashed_.insert_new((uint64_t{group_id} << 32) | g.entries[i].end, static_cast<uint32_t>(i));
    counted_ += U64Map::kBytesPerKey;
  }
}

// Dense arrays and extra lists are emptied but kept, so the next parse reuses their storage.
void Completions::clear() {
  for (size_t i = 0; i < group_count_; ++i) groups_[i].dense.clear();
  for (size_t i = 0; i < extra_count_; ++i) extra_[i].clear();
  group_count_ = extra_count_ = 0;
  pool_.clear();
  by_start_.clear();
  group_ids_.clear();
  hashed_groups_.clear();
  hashed_.clear();
  more_.clear();
  counted_ = 0;
  span_limit_ = 0;
}

std::optional<std::span<const Completions::Entry>> Completions::group(size_t nt, size_t start, size_t ctx) const {
  const size_t gid = find_group(nt, start, ctx);
  if (gid == KeySet<3>::npos) return std::nullopt;
  return groups_[gid].list();
}

// k is (nt, start, end, ctx). The group comes from fields 0, 1 and 3, and an end past 32 bits
// finds nothing.
const Completions::Entry* Completions::find(const Key<4>& k) const {
  const size_t gid = find_group(k.v[0], k.v[1], k.v[3]);
  if (gid == KeySet<3>::npos || k.v[2] > UINT32_MAX) return nullptr;
  const Group& g = groups_[gid];
  const uint32_t i = locate(g, static_cast<uint32_t>(gid), static_cast<uint32_t>(k.v[2]));
  return i == U64Map::npos ? nullptr : &g.entries[i];
}

}  // namespace tavrel::engine::parse::parser
