// The chart's tables: the inline-slot sets and maps and the completion
// groups.
#include "engine/parse/chart.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <stdexcept>

namespace tavrel::engine::parse::parser {

namespace {

constexpr uint64_t kEmpty = ~uint64_t{0};

uint32_t narrow(size_t v) {
  if (v > UINT32_MAX) throw std::length_error("chart position or node id past 32 bits");
  return static_cast<uint32_t>(v);
}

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

}  // namespace

uint32_t ItemChildren::encode(const arena::ArenaChild& c) {
  if (c.is_node()) {
    if (c.node >= arena::child_code::kTerminal) throw std::length_error("chart node id past 31 bits");
    return static_cast<uint32_t>(c.node);
  }
  const arena::Lexeme& l = c.lexeme;
  if (l.start > arena::child_code::kStartMask || l.end != l.start + 1)
    throw std::length_error("chart terminal past its code");
  return arena::child_code::of_terminal(l);
}

void TaskQueue::grow() {
  std::vector<Task> next(ring_.empty() ? 64 : ring_.size() * 2);
  for (size_t i = 0; i < count_; ++i) next[i] = std::move(ring_[(first_ + i) & (ring_.size() - 1)]);
  ring_ = std::move(next);
  first_ = 0;
}

void TaskQueue::clear() {
  // Tasks left queued (a parse that stopped at a bound) give back what
  // their items hold.
  for (; count_ != 0; --count_) {
    ring_[first_] = Task{};
    first_ = (first_ + 1) & (ring_.size() - 1);
  }
  first_ = 0;
  array_ = head_ = peak_ = 0;
}

void Waiters::add(size_t nt, size_t position, const Item& item, uint32_t child_ctx) {
  uint32_t list = find(nt, position);
  if (list == npos) {
    if (nt >= npos || position >= npos) throw std::length_error("chart waiter key past 32 bits");
    if (position >= by_position_.size()) by_position_.resize(std::max(position + 1, by_position_.size() * 2), npos);
    list = narrow(lists_.size());
    List& made = lists_.emplace_back();
    made.nt = static_cast<uint32_t>(nt);
    made.position = static_cast<uint32_t>(position);
    made.next_list = by_position_[position];
    by_position_[position] = list;
    bytes_ += sizeof(List);
  }
  const uint32_t id = narrow(pool_.size());
  if (id == npos) throw std::length_error("chart waiters past 32 bits");
  List& ends = lists_[list];
  pool_.emplace_back(item, child_ctx, ends.tail, list);
  bytes_ += sizeof(Slot);
  if (ends.tail == npos) ends.head = id;
  else pool_[ends.tail].next = id;
  ends.tail = id;
}

void Waiters::clear() {
  for (const List& l : lists_) by_position_[l.position] = npos;
  lists_.clear();
  pool_.clear();
  bytes_ = 0;
}

void Waiters::rewind(const Mark& m) {
  // Latest first: a list that was there at the mark ends, in the end, at
  // the waiter before its first later one.
  for (size_t i = pool_.size(); i-- > m.waiters;) {
    const Slot& s = pool_[i];
    if (s.list >= m.lists) continue;
    lists_[s.list].tail = s.prev;
    if (s.prev != npos) pool_[s.prev].next = npos;
  }
  pool_.resize(m.waiters);
  // Each list went to the front of its position: undo that, latest first.
  for (size_t l = lists_.size(); l-- > m.lists;) by_position_[lists_[l].position] = lists_[l].next_list;
  lists_.resize(m.lists);
  bytes_ = bytes_plain();
}

bool PairSet::insert(uint64_t a, uint64_t b) {
  if (make_room(size_, cap_, 8, slots_))
    rehash(
        slots_, cap_, [](const Slot& s) { return s.a != kEmpty; }, [](const Slot& s) { return hash(s.a, s.b); });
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
  if (size_ == 0) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash(a, b) & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.a == kEmpty) return false;
    if (s.a == a && s.b == b) return true;
  }
}

void PairSet::clear() {
  if (size_ != 0) std::fill(slots_.begin(), slots_.end(), Slot{});
  size_ = 0;
  cap_ = 0;
}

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
  if (make_room(size_, cap_, 64, slots_))
    rehash(
        slots_, cap_, [](const Slot& s) { return s.key != kEmpty; }, [](const Slot& s) { return hash(s.key); });
  const size_t mask = slots_.size() - 1;
  size_t i = hash(key) & mask;
  while (slots_[i].key != kEmpty) i = (i + 1) & mask;
  slots_[i] = Slot{key, value};
  ++size_;
}

void U64Map::clear() {
  if (size_ != 0) std::fill(slots_.begin(), slots_.end(), Slot{});
  size_ = 0;
  cap_ = 0;
}

bool ItemKeySet::insert_any(const ItemKey& k) {
  const auto& v = k.v;  // nt, alt, dot, start, end, ctx
  if (v[0] < 0xFFFF && v[1] < (1u << 12) && v[2] < (1u << 12) && v[5] < (1u << 24) && v[3] <= UINT32_MAX &&
      v[4] < (size_t{1} << 31)) {
    if (v[4] >= ends_) use_ends(std::max<size_t>(v[4] + 1, ends_ * 2));
    EndTables& t = tables_of(v[4]);
    bool added;
    size_t before, after;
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
        before = t.small.room;
        promote(t, v[4]);
        bytes_ += (t.small.room - before) * sizeof(uint64_t);
        if (t.lane_count() != lanes_before) return insert_any(k);
      }
      before = t.small.room * sizeof(uint64_t);
      added = small_insert(t.small, (uint64_t{lane} << 32) | v[3]);
      after = t.small.room * sizeof(uint64_t);
    } else {
      before = t.packed.bytes();
      added = t.packed.insert((uint64_t{v[0]} << 48) | (uint64_t{v[1]} << 36) | (uint64_t{v[2]} << 24) | v[5], v[3]);
      after = t.packed.bytes();
    }
    size_ += added;
    bytes_ += after - before;
    return added;
  }
  return wide_.insert(k).second;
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
  // The room grows as a fresh table's would; the slots only when the room
  // passes them.
  if (t.full()) {
    t.room = t.room == 0 ? 8 : t.room * 2;
    if (t.room > t.slots) {
      const uint32_t off = take(t.room);
      std::fill_n(words_.begin() + off, t.room, kEmptyWord);
      const size_t mask = t.room - 1;
      for (size_t j = 0; j < t.slots; ++j) {
        const uint64_t k = words_[t.off + j];
        if (k == kEmptyWord) continue;
        size_t i = mix(k) & mask;
        while (words_[off + i] != kEmptyWord) i = (i + 1) & mask;
        words_[off + i] = k;
      }
      if (t.slots != 0) give(t.off, t.slots);
      t.off = off;
      t.slots = t.room;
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
      bytes_ += words * sizeof(uint64_t) + sizeof(Lane);
    }
    if (start < size_t{it->words} * 64) words_[it->off + (start >> 6)] |= uint64_t{1} << (start & 63);
    else rest.push_back(k);
  }
  // The table starts over with the keys left, as a fresh one would, in
  // slots of its new size (the large ones go to the next end that fills).
  give(t.small.off, t.small.slots);
  t.small = SmallTable{};
  for (uint64_t k : rest) small_insert(t.small, k);
}

void ItemKeySet::use_ends(size_t n) {
  if (n < ends_) {
    for (size_t e = n; e < ends_; ++e) clear_end(by_end_[e]);
  } else if (n > ends_cap_) {
    ends_cap_ = std::max(n, ends_ * 2);
  }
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
  ends_cap_ = 0;
  wide_ = KeySet<6>{};
  size_ = 0;
  bytes_ = 0;
  total_ = bytes_plain();
}

void ItemKeySet::rewind(Mark& m, size_t first, size_t last) {
  for (size_t e = first; e <= last && e < ends_; ++e) clear_end(by_end_[e]);
  wide_.rewind(m.wide);
  size_ = m.size;
  bytes_ = m.bytes;
  total_ = bytes_plain();
}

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
    return off < g.dense.size() && g.dense[off] ? g.dense[off] - 1 : U64Map::npos;
  }
  if (list.size() <= kScan) {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].end == end) return static_cast<uint32_t>(i);
    return U64Map::npos;
  }
  return hashed_.find((uint64_t{group_id} << 32) | end);
}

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
  if (fresh) hashed_groups_.push_back(narrow(group_count_));
  return {hashed_groups_[i], fresh};
}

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
  while (chunk_ < chunks_.size() && used_ + room > sizes_[chunk_]) {
    ++chunk_;
    used_ = 0;
  }
  if (chunk_ == chunks_.size()) {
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
  if (!std::has_single_bit(room)) return;
  const auto c = static_cast<size_t>(std::countr_zero(room));
  free_[c].push_back(region);
  free_nonempty_ |= uint32_t{1} << c;
}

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
  bytes_ = o.bytes_;
  total_ = o.total_;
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

void Completions::grow(Group& g, size_t cap) {
  if (cap <= g.cap) return;
  Entry* moved = pool_.take(cap);
  if (g.size != 0) std::copy(g.entries, g.entries + g.size, moved);
  if (g.entries) pool_.give(g.entries, g.cap);
  g.entries = moved;
  g.cap = narrow(cap);
}

bool Completions::add_span(size_t nt, size_t start, size_t end, size_t ctx, size_t node) {
  const auto [gid, fresh] = group_for(nt, start, ctx);
  if (fresh) {
    if (group_count_ == groups_.size()) groups_.emplace_back();
    Group& made = groups_[group_count_++];
    made.entries = nullptr;
    made.dense.clear();
    made.size = 0;
    made.cap = 0;
    made.room = 0;
    made.start = narrow(start);
    made.last_end = 0;
    made.ordered = true;
    bytes_ += sizeof(Group) + sizeof(Key<3>) + 16;
  }
  const uint32_t group_id = narrow(gid);
  Group& g = groups_[gid];
  const uint32_t e = narrow(end);
  const uint32_t found = locate(g, group_id, e);
  if (found != U64Map::npos) {
    Entry& entry = g.entries[found];
    const uint32_t first = entry.node & kIdMask;
    if (!(entry.node & kMore)) {
      entry.node |= kMore;
      more_.insert_new(first, narrow(extra_count_));
      if (extra_count_ == extra_.size()) extra_.emplace_back();
      extra_[extra_count_++].clear();
      bytes_ += sizeof(std::vector<uint32_t>);
    }
    extra_[more_.find(first)].push_back(narrow(node));
    bytes_ += sizeof(uint32_t);
    return false;
  }
  const uint32_t index = g.size;
  if (node > kIdMask) throw std::length_error("chart node id past 31 bits");
  const bool in_order = g.size == 0 || e > g.last_end;
  if (g.size == g.room) g.room = g.room ? g.room * 2 : 1;
  if (g.size == g.cap) grow(g, g.cap ? size_t{g.cap} * 2 : 1);
  g.entries[g.size++] = Entry{e, static_cast<uint32_t>(node)};
  g.last_end = e;
  bytes_ += sizeof(Entry);
  const size_t span = (span_limit_ > start ? span_limit_ - start : 0) + 1;
  if (g.ordered) {
    if (!in_order) {
      g.ordered = false;
      index_all(g, group_id, span);
    } else if (g.size > kScan && size_t{g.size} * 8 >= span && g.room < span) {
      // Room for an entry per position: no growth slack in the largest
      // groups. The space is for the ends the group is on course to reach
      // (its share of the positions so far), which is every position in a
      // plain list and every other one in a list with separators.
      bytes_ += (span - g.size) * sizeof(Entry);
      g.room = static_cast<uint32_t>(span);
      const size_t covered = size_t{g.last_end} - g.start + 1;
      grow(g, std::min(span, g.size * span / covered + g.size / 8 + 1));
    }
    return true;
  }
  if (!g.dense.empty()) {
    if (e - g.start >= g.dense.size()) g.dense.resize(e - g.start + 1, 0);
    g.dense[e - g.start] = index + 1;
  } else if (g.size > kScan) {
    if (size_t{g.size} * 8 >= span) {
      // Dense enough: one slot per position after the start, and room for
      // an entry per position (no growth slack in the largest groups).
      g.dense.assign(span, 0);
      g.room = std::max(g.room, static_cast<uint32_t>(span));
      grow(g, span);
      bytes_ += span * sizeof(uint32_t) + (span - g.size) * sizeof(Entry);
      for (size_t i = 0; i < g.size; ++i) {
        const uint32_t off = g.entries[i].end - g.start;
        if (off >= g.dense.size()) g.dense.resize(off + 1, 0);
        g.dense[off] = static_cast<uint32_t>(i + 1);
      }
    } else if (g.size == kScan + 1) {
      for (size_t i = 0; i < g.size; ++i)
        hashed_.insert_new((uint64_t{group_id} << 32) | g.entries[i].end, static_cast<uint32_t>(i));
    } else {
      hashed_.insert_new((uint64_t{group_id} << 32) | e, index);
    }
  }
  return true;
}

void Completions::index_all(Group& g, uint32_t group_id, size_t span) {
  if (g.size <= kScan) return;  // a scan finds them
  if (size_t{g.size} * 8 >= span) {
    g.dense.assign(span, 0);
    bytes_ += span * sizeof(uint32_t);
    for (size_t i = 0; i < g.size; ++i) {
      const uint32_t off = g.entries[i].end - g.start;
      if (off >= g.dense.size()) g.dense.resize(off + 1, 0);
      g.dense[off] = static_cast<uint32_t>(i + 1);
    }
    return;
  }
  for (size_t i = 0; i < g.size; ++i)
    hashed_.insert_new((uint64_t{group_id} << 32) | g.entries[i].end, static_cast<uint32_t>(i));
}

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
  bytes_ = 0;
  span_limit_ = 0;
  total_ = bytes_plain();
}

std::optional<std::span<const Completions::Entry>> Completions::group(size_t nt, size_t start, size_t ctx) const {
  const size_t gid = find_group(nt, start, ctx);
  if (gid == KeySet<3>::npos) return std::nullopt;
  return groups_[gid].list();
}

const Completions::Entry* Completions::find(const Key<4>& k) const {
  const size_t gid = find_group(k.v[0], k.v[1], k.v[3]);
  if (gid == KeySet<3>::npos || k.v[2] > UINT32_MAX) return nullptr;
  const Group& g = groups_[gid];
  const uint32_t i = locate(g, static_cast<uint32_t>(gid), static_cast<uint32_t>(k.v[2]));
  return i == U64Map::npos ? nullptr : &g.entries[i];
}

}  // namespace tavrel::engine::parse::parser
