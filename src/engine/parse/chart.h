// The chart of one parse: items, tasks, and the tables that remember which
// items were queued, which spans completed into which nodes, and who waits
// for a nonterminal. Private to the parser; only the parser and its tests
// read it.
//
// The tables are keyed by small integers (nonterminal, alternative, dot,
// positions, context ids), so they pack their keys into machine words and
// keep them inline in open-addressing slots: no allocation per item, and a
// few dozen bytes per entry even for the n^2/2 spans of a right-recursive
// list.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/parse/arena.h"
#include "engine/parse/flat_table.h"
#include "engine/parse/small_vector.h"
#include "semantics/obligation.h"

namespace tavrel::engine::parse::parser {

using ContextId = size_t;

// A fixed tuple of machine words, hashed as one key.
template <size_t N>
struct Key {
  std::array<size_t, N> v;
  bool operator==(const Key& o) const {
    for (size_t i = 0; i < N; ++i)
      if (v[i] != o.v[i]) return false;
    return true;
  }
};
struct KeyHash {
  template <size_t N>
  size_t operator()(const Key<N>& k) const noexcept {
    uint64_t h = 0x9e3779b97f4a7c15ull;
    for (size_t x : k.v) {
      h ^= x + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
      h *= 0xff51afd7ed558ccdull;
      h ^= h >> 33;
    }
    return static_cast<size_t>(h);
  }
};

template <size_t N>
using KeySet = flat::FlatIndex<Key<N>, KeyHash>;
template <size_t N, class V>
using KeyMap = flat::FlatMap<Key<N>, V, KeyHash>;

// (nt, alt, dot, start, end, ctx): start_ctx, obligations and children are
// left out, so two items with one key count as one, unless the grammar has
// typing rules and their typing states differ (see Item::sig and
// ItemVariants).
using ItemKey = Key<6>;

// The most segments a parse takes: a terminal child keeps its segment index
// in 28 bits (as the arena's child codes do).
inline constexpr size_t kMaxSegments = size_t{1} << 28;

// The children an item has collected so far, each as one 32-bit code: a
// node id below 2^31, or a one-segment terminal (its index below
// kMaxSegments and its two flags), which is every child the parser makes.
// Nearly every alternative is short enough to keep them in place, so an
// item is copied without touching the heap.
class ItemChildren {
 public:
  ItemChildren() = default;
  ItemChildren(std::initializer_list<arena::ArenaChild> init) {
    for (const arena::ArenaChild& c : init) push_back(c);
  }
  ItemChildren(const ItemChildren& o) { copy_from(o); }
  ItemChildren(ItemChildren&& o) noexcept { take(o); }
  ItemChildren& operator=(const ItemChildren& o) {
    if (this != &o) copy_from(o);
    return *this;
  }
  ItemChildren& operator=(ItemChildren&& o) noexcept {
    if (this != &o) take(o);
    return *this;
  }

  // Throws std::length_error for a child that has no code (the parser
  // bounds node ids and segments before any is made).
  void push_back(const arena::ArenaChild& c) { push_code(encode(c)); }
  void clear() {
    size_ = 0;
    heap_.reset();
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  arena::ArenaChild operator[](size_t i) const { return decode(codes()[i]); }
  // The codes, in the arena's format (ParseArena::push_node_codes).
  const uint32_t* data() const { return codes(); }

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = arena::ArenaChild;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = arena::ArenaChild;
    iterator() = default;
    explicit iterator(const uint32_t* p) : p_(p) {}
    arena::ArenaChild operator*() const { return decode(*p_); }
    iterator& operator++() {
      ++p_;
      return *this;
    }
    iterator operator++(int) {
      iterator t = *this;
      ++p_;
      return t;
    }
    bool operator==(const iterator& o) const { return p_ == o.p_; }

   private:
    const uint32_t* p_ = nullptr;
  };
  iterator begin() const { return iterator(codes()); }
  iterator end() const { return iterator(codes() + size_); }

  static uint32_t encode(const arena::ArenaChild& c);
  // The arena's own codes, so an item's children are stored as they are.
  static arena::ArenaChild decode(uint32_t code) { return arena::child_code::decode_word(code); }

 private:
  static constexpr uint32_t kInline = 3;
  // Heap room for `n` codes past the inline ones: the next power of two,
  // at least 8, so a copy and the original agree on when to grow.
  static size_t room(size_t n) { return std::max<size_t>(8, std::bit_ceil(n)); }
  const uint32_t* codes() const { return heap_ ? heap_.get() : inline_; }
  void push_code(uint32_t code) {
    if (size_ < kInline && !heap_) {
      inline_[size_++] = code;
      return;
    }
    if (!heap_ || size_ == room(size_)) {
      auto next = std::make_unique<uint32_t[]>(room(size_ + 1));
      std::copy(codes(), codes() + size_, next.get());
      heap_ = std::move(next);
    }
    heap_[size_++] = code;
  }
  void copy_from(const ItemChildren& o) {
    if (o.heap_) {
      heap_ = std::make_unique<uint32_t[]>(room(o.size_));
      std::copy(o.heap_.get(), o.heap_.get() + o.size_, heap_.get());
    } else {
      heap_.reset();
      std::memcpy(inline_, o.inline_, sizeof inline_);
    }
    size_ = o.size_;
  }
  void take(ItemChildren& o) {
    heap_ = std::move(o.heap_);
    std::memcpy(inline_, o.inline_, sizeof inline_);
    size_ = o.size_;
    o.size_ = 0;
  }

  uint32_t size_ = 0;
  uint32_t inline_[kInline] = {};
  std::unique_ptr<uint32_t[]> heap_;
};

// Positions, nonterminal and context ids take 32 bits each: the parser
// refuses inputs of more segments than that, and a parse whose contexts
// pass it fails at its next step (see TypedParser). Alternative and dot take
// 16 bits: the parser refuses grammars with more alternatives or longer
// ones (kMaxAlternatives).
struct Item {
  semantics::obligation::Obligations obligations;
  ItemChildren children;
  uint32_t nt = 0;
  uint16_t alt = 0;
  uint16_t dot = 0;
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t start_ctx = 0;
  uint32_t ctx = 0;
  // A hash of the context the item started under and of what its children
  // so far tell its typing (each node child's evidence up to the names of
  // run variables, its status, settledness and wholeness, and where the
  // item's bindings were found). Under a grammar with typing rules, items
  // of one key whose typing states differ are different readings and are
  // kept apart; without rules it stays 0.
  uint32_t sig = 0;
  // What the children's statuses add up to (kSomePartial, kSomeGrowing),
  // kept up as children are added: a child node is at hand then, while
  // finishing the item would have to read it back from the arena.
  uint8_t children_state = 0;
  static constexpr uint8_t kSomePartial = 1;
  static constexpr uint8_t kSomeGrowing = 2;
  static constexpr uint8_t kSomeOpen = 4;  // a node child that is not whole (ArenaNode::whole)

  static uint8_t state_of(arena::NodeStatus s) {
    switch (s) {
      case arena::NodeStatus::Complete: return 0;
      case arena::NodeStatus::Partial: return kSomePartial;
      case arena::NodeStatus::Extensible: return kSomeGrowing;
    }
    return kSomePartial;
  }
  static uint8_t state_of(const arena::Lexeme& l) {
    if (!l.complete) return kSomePartial;
    return l.extensible ? kSomeGrowing : 0;
  }

  ItemKey key() const { return ItemKey{{nt, alt, dot, start, end, ctx}}; }
};

static_assert(sizeof(Item) <= 64, "items stay within a cache line");

// The typing state of a seed started under context `ctx` (see Item::sig).
inline uint32_t start_state(uint64_t ctx) {
  uint64_t x = (ctx + 1) * 0x9e3779b97f4a7c15ull;
  x ^= x >> 32;
  return static_cast<uint32_t>(x) | 1u;
}

// The most alternatives of one nonterminal, and the most symbols of one
// alternative, an item can address.
inline constexpr size_t kMaxAlternatives = 0xFFFF;

// The typing states (Item::sig) of the items queued under one key, under a
// grammar with typing rules: a key admits up to kMaxVariants different
// states, so that readings of one span that type differently each go on
// (one reading with the first state alone could be the one that does not
// type), while a grammar whose every split types differently still makes a
// bounded chart. Past the bound, further readings of that key are dropped.
class ItemVariants {
  struct List {
    uint32_t first = 0;
    std::vector<uint32_t> more;
    void clear() {
      first = 0;
      more.clear();
    }
  };

 public:
  static constexpr size_t kMaxVariants = 16;
  // Whether an item of key `k` and state `sig` is new; `fresh`: the key
  // was first seen now.
  bool admit(const ItemKey& k, uint32_t sig, bool fresh) {
    List& l = map_[k];
    if (fresh) {
      l.first = sig;
      return true;
    }
    // A key queued without its state (a seed) holds the state 0.
    if (l.first == sig) return false;
    for (uint32_t s : l.more)
      if (s == sig) return false;
    if (l.more.size() + 1 >= kMaxVariants) return false;
    l.more.push_back(sig);
    return true;
  }
  size_t size() const { return map_.size(); }
  void clear() { map_.clear(); }
  using Mark = KeyMap<6, List>::Mark;
  Mark mark() const { return map_.mark(); }
  // Drops the keys added since `m` (every state added since belongs to one
  // of them: see TypedParser's boundary).
  void rewind(Mark& m) { map_.rewind(m); }

 private:
  KeyMap<6, List> map_;
};

// A context id as an item keeps it; ids past 32 bits saturate, and the
// parse fails at its next step (no store holds that many ids).
inline uint32_t item_ctx(ContextId id) { return id > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(id); }

// An item waiting for a nonterminal, predicted under `child_ctx`.
struct Waiter {
  Item item;
  uint32_t child_ctx = 0;
};

// A Process task carries its item; a Complete task the finished item's
// nt, extent and start context (in the item's fields) and its node.
struct Task {
  enum class Kind : uint8_t { Process, Complete };
  Item item;
  uint32_t node = 0;
  Kind kind = Kind::Process;
};

// The FIFO task queue: a ring of slots (a power of two) that doubles when
// full, so tasks are neither moved while queued nor allocated one by one.
// Every slot outside the queued run holds an empty task. Cleared, it keeps
// its room for the next parse.
//
// bytes() counts what a growing array read from a moving head would take,
// whose consumed front is dropped once it is at least half the array: the
// bound that parser::Limits puts on a parse, unchanged by the layout.
class TaskQueue {
 public:
  // A new Process task at the back, its item to be filled in.
  Item& push_process() { return push().item; }
  void push_complete(uint32_t nt, uint32_t start, uint32_t end, uint32_t node, uint32_t start_ctx) {
    Task& t = push();
    t.kind = Task::Kind::Complete;
    t.item.nt = nt;
    t.item.start = start;
    t.item.end = end;
    t.item.start_ctx = start_ctx;
    t.node = node;
  }
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  Task& front() { return ring_[first_]; }
  void pop_front() {
    // Emptied now, while the task loop has it in cache, the slot takes a
    // later push without being read again.
    Task& t = ring_[first_];
    std::destroy_at(&t);
    std::construct_at(&t);
    first_ = (first_ + 1) & (ring_.size() - 1);
    --count_;
    ++head_;
    if (head_ == array_ || (head_ >= 1024 && head_ * 2 >= array_)) drop_front();
  }
  void clear();
  // The longest the array grew in this parse, in bytes (the room kept
  // from earlier parses is not counted).
  size_t bytes() const { return std::max(peak_, array_) * sizeof(Task); }

 private:
  Task& push() {
    if (count_ == ring_.size()) grow();
    Task& t = ring_[(first_ + count_) & (ring_.size() - 1)];
    ++count_;
    ++array_;
    return t;
  }
  void grow();
  // The array's consumed front dropped: only the counts change.
  void drop_front() {
    peak_ = std::max(peak_, array_);
    array_ -= head_;
    head_ = 0;
  }

  std::vector<Task> ring_;  // a power of two, or empty
  size_t first_ = 0;        // the slot of the front task
  size_t count_ = 0;        // tasks queued
  // The array bytes() counts: its length and its consumed front.
  size_t array_ = 0;
  size_t head_ = 0;
  size_t peak_ = 0;
};

// The items waiting for each (nt, position), each list in the order its
// items came. Every list lives in one pool, linked through it, so a list
// costs no allocation of its own; the lists of a position are chained from
// a slot per position (a position has a few predicted nonterminals), so
// finding one hashes nothing. Cleared, the pool keeps its room.
class Waiters {
 public:
  static constexpr uint32_t npos = ~uint32_t{0};

  void add(size_t nt, size_t position, const Item& item, uint32_t child_ctx);
  // The first waiter of (nt, position), or npos; the rest through next().
  // Adding waiters may move them: walk by index.
  uint32_t first(size_t nt, size_t position) const {
    const uint32_t l = find(nt, position);
    return l == npos ? npos : lists_[l].head;
  }
  uint32_t next(uint32_t i) const { return pool_[i].next; }
  const Waiter& at(uint32_t i) const { return pool_[i].waiter; }
  size_t size() const { return pool_.size(); }
  // bytes_plain(), kept as it changes (the parser asks at every step).
  size_t bytes() const { return bytes_; }
  size_t bytes_plain() const { return pool_.size() * sizeof(Slot) + lists_.size() * sizeof(List); }
  void clear();

  struct Mark {
    size_t lists = 0;
    size_t waiters = 0;
  };
  Mark mark() const { return Mark{lists_.size(), pool_.size()}; }
  // Drops the waiters added since `m`.
  void rewind(const Mark& m);

 private:
  struct Slot {
    Slot() = default;
    // Made in place: the pool's fresh end is written, never read first.
    Slot(const Item& item, uint32_t child_ctx, uint32_t prev_waiter, uint32_t in_list)
        : waiter{item, child_ctx}, prev(prev_waiter), list(in_list) {}
    Waiter waiter;
    uint32_t next = npos;
    uint32_t prev = npos;
    uint32_t list = 0;
  };
  struct List {
    uint32_t nt = 0;
    uint32_t position = 0;
    uint32_t head = npos;
    uint32_t tail = npos;
    uint32_t next_list = npos;  // the position's list made before this one
  };
  uint32_t find(size_t nt, size_t position) const {
    if (position >= by_position_.size()) return npos;
    for (uint32_t l = by_position_[position]; l != npos; l = lists_[l].next_list)
      if (lists_[l].nt == nt) return l;
    return npos;
  }
  std::vector<uint32_t> by_position_;  // the latest list of each position
  std::vector<List> lists_;
  std::vector<Slot> pool_;
  size_t bytes_ = 0;  // bytes_plain()
};

// The open-addressing tables below keep their slot array when cleared, so
// the tables of a parse reuse those of the parse before. bytes() and full()
// count the room the table would have if grown afresh in this parse, so
// limits and decisions do not depend on what was parsed before.

// An insert-only set of two-word keys, kept inline in the slots. The all-ones
// first word marks an empty slot, so no key may have it.
class PairSet {
 public:
  bool insert(uint64_t a, uint64_t b);
  bool contains(uint64_t a, uint64_t b) const;
  size_t size() const { return size_; }
  size_t bytes() const { return cap_ * sizeof(Slot); }
  // Empties the set, keeping its storage.
  void clear();

 private:
  struct Slot {
    uint64_t a = ~uint64_t{0};
    uint64_t b = 0;
  };
  static uint64_t hash(uint64_t a, uint64_t b) {
    uint64_t h = a * 0x9e3779b97f4a7c15ull ^ (b + 0x632be59bd9b4e019ull) * 0xff51afd7ed558ccdull;
    return h ^ (h >> 31);
  }
  std::vector<Slot> slots_;  // a power of two, at least cap_
  size_t cap_ = 0;
  size_t size_ = 0;
};

// An insert-only map from 64-bit keys to 32-bit values, inline in the
// slots; the all-ones key marks an empty slot.
class U64Map {
 public:
  static constexpr uint32_t npos = ~uint32_t{0};
  uint32_t find(uint64_t key) const;
  // Sets the value of a key that is not yet present.
  void insert_new(uint64_t key, uint32_t value);
  size_t bytes() const { return cap_ * sizeof(Slot); }
  void clear();

 private:
  struct Slot {
    uint64_t key = ~uint64_t{0};
    uint32_t value = 0;
  };
  static uint64_t hash(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    return k ^ (k >> 29);
  }
  std::vector<Slot> slots_;  // a power of two, at least cap_
  size_t cap_ = 0;
  size_t size_ = 0;
};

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
    // Inline, the common case: a one-word key whose end has a table with
    // room and no bitmaps, as insert_any would find it.
    const auto& v = k.v;  // nt, alt, dot, start, end, ctx
    if (one_word(v) && v[4] < ends_) {
      EndTables& t = by_end_[v[4]];
      if (t.epoch == epoch_ && t.first.words == 0 && t.lanes.empty() && !t.small.full()) {
        const bool added = probe_insert(t.small, (uint64_t{lane_of(v)} << 32) | v[3]);
        size_ += added;
        return added;
      }
    }
    const bool added = insert_any(k);
    total_ = bytes_plain();
    return added;
  }
  // Makes room for the tables of ends 0 to n.
  void set_positions(size_t n) {
    use_ends(n + 1);
    total_ = bytes_plain();
  }
  size_t size() const { return size_ + wide_.size(); }
  // bytes_plain(), kept as it changes (the parser asks at every step).
  size_t bytes() const { return total_; }
  size_t bytes_plain() const { return bytes_ + ends_cap_ * sizeof(EndTables) + wide_.size() * 2 * sizeof(ItemKey); }
  // Empties the set, keeping the storage of its tables for the next parse.
  void clear();

  // What rewind needs to drop the keys added since.
  struct Mark {
    size_t size = 0, bytes = 0;
    KeySet<6>::Mark wide;
  };
  Mark mark() const { return Mark{size_, bytes_, wide_.mark()}; }
  // Drops the keys added since `m`, when all of them end in [first, last].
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
    // The slots a table grown afresh in this parse would have (counted in
    // bytes(), and deciding when lanes move to bitmaps).
    uint32_t room = 0;
    // Whether the next insert of a new key makes the room grow.
    bool full() const { return (size_t{size} + 1) * 4 > size_t{room} * 3; }
  };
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
  // by_end_ may hold more (cleared) tables than are in use: ends_ are, and
  // ends_cap_ is the room a table list grown afresh would have.
  std::vector<EndTables> by_end_;
  size_t ends_ = 0;
  size_t ends_cap_ = 0;
  KeySet<6> wide_;
  std::vector<uint64_t> words_;
  std::array<std::vector<uint32_t>, 32> free_;  // regions given back, by log2 of their words
  size_t size_ = 0;
  size_t bytes_ = 0;
  size_t total_ = 0;  // bytes_plain()
  // Counts the clears: each end's tables are emptied when first used after
  // one, so a parse touches them once (not once to empty, once to fill).
  uint64_t epoch_ = 0;
};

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
  struct Entry {
    uint32_t end = 0;
    uint32_t node = 0;
  };

  Completions() = default;
  Completions(const Completions& o) { *this = o; }
  Completions& operator=(const Completions& o);
  Completions(Completions&&) = default;
  Completions& operator=(Completions&&) = default;

  // Adds `node` to the span; true when the end is new for its group.
  bool add(size_t nt, size_t start, size_t end, size_t ctx, size_t node) {
    // Counted again however add_span leaves (it may throw).
    struct Recount {
      Completions& c;
      ~Recount() { c.total_ = c.bytes_plain(); }
    } recount{*this};
    return add_span(nt, start, end, ctx, node);
  }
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
  // bytes_plain(), kept as it changes (the parser asks at every step).
  size_t bytes() const { return total_; }
  size_t bytes_plain() const {
    // hashed_groups_ counts the room a vector grown by doubling would have.
    return bytes_ + hashed_.bytes() + more_.bytes() + by_start_.size() * sizeof(by_start_[0]) +
           (hashed_groups_.empty() ? 0 : std::bit_ceil(hashed_groups_.size())) * sizeof(uint32_t);
  }
  // Empties the table, keeping the groups' storage for the next parse.
  void clear();

 private:
  static constexpr uint32_t kMore = 0x80000000u;
  static constexpr uint32_t kIdMask = 0x7FFFFFFFu;
  static constexpr size_t kScan = 8;  // entries searched by a scan
  bool add_span(size_t nt, size_t start, size_t end, size_t ctx, size_t node);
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
    // The room counted in bytes(): a vector's capacity, grown by doubling
    // and reserved for every position once the group is dense enough.
    uint32_t room = 0;
    uint32_t start = 0;
    uint32_t last_end = 0;  // of the latest entry, read without touching the entries
    bool ordered = true;    // ends strictly increasing so far: no index
    std::span<Entry> list() const { return {entries, size}; }
  };
  // Gives `g` space for at least `cap` entries.
  void grow(Group& g, size_t cap);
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
  size_t bytes_ = 0;
  size_t total_ = 0;  // bytes_plain()
  size_t span_limit_ = 0;

 public:
  // The largest end to be met (the segment count); sizes dense tables and,
  // while no group is made, the slots per start.
  void set_positions(size_t n) {
    span_limit_ = n;
    if (group_count_ == 0) by_start_.assign(n + 1, {});
    total_ = bytes_plain();
  }
};

// How each segment classifies against each terminal (a prefix kind, 0 for
// not yet known), cached per parse: a dense array of segments x terminals
// while that stays small, a hash map past it.
class KindCache {
 public:
  uint8_t get(size_t terminal, size_t segment) const {
    if (terminal < terminals_ && segment < kDenseCells / terminals_)
      return segment * terminals_ + terminal < dense_.size() ? dense_[segment * terminals_ + terminal] : 0;
    const uint8_t* known = sparse_.find(Key<2>{{terminal, segment}});
    return known ? *known : 0;
  }
  // `terminals`: how many there are in this parse (fixed within it).
  void set(size_t terminal, size_t segment, uint8_t kind, size_t terminals) {
    if (terminals_ == 0) terminals_ = terminals;
    if (terminal < terminals_ && segment < kDenseCells / terminals_) {
      const size_t cell = segment * terminals_ + terminal;
      if (cell >= dense_.size()) dense_.resize(std::max(cell + 1, dense_.size() * 2), 0);
      dense_[cell] = kind;
      return;
    }
    sparse_[Key<2>{{terminal, segment}}] = kind;
  }
  // Forgets every kind, keeping the storage.
  void clear() {
    terminals_ = 0;
    std::fill(dense_.begin(), dense_.end(), uint8_t{0});
    sparse_.clear();
  }

 private:
  static constexpr size_t kDenseCells = size_t{1} << 22;
  size_t terminals_ = 0;
  std::vector<uint8_t> dense_;
  KeyMap<2, uint8_t> sparse_;
};

// The chart of one parse. Only inserted into and looked up, never iterated.
struct Tables {
  TaskQueue tasks;
  ItemKeySet seen;
  ItemVariants variants;  // under a grammar with typing rules
  Completions completed;
  Waiters waiters;
  std::vector<Item> frontier;

  // Memory held, roughly (see parser::Limits).
  size_t bytes() const {
    return seen.bytes() + completed.bytes() + tasks.bytes() + waiters.bytes() + frontier.size() * sizeof(Item);
  }
  // The same sum, each table's part counted afresh.
  size_t bytes_plain() const {
    return seen.bytes_plain() + completed.bytes_plain() + tasks.bytes() + waiters.bytes_plain() +
           frontier.size() * sizeof(Item);
  }
  // Empties the chart for the next parse; every table keeps its storage,
  // so a parse of a similar input allocates little.
  void clear() {
    tasks.clear();
    seen.clear();
    variants.clear();
    completed.clear();
    waiters.clear();
    frontier.clear();
  }
};

}  // namespace tavrel::engine::parse::parser
