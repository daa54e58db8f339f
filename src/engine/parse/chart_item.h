// The values the chart is made of: an item (a dotted alternative over a
// span, with the children it has collected and what it still owes its
// typing rule), its key, and the bounds on the fields it packs.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>

#include "engine/parse/arena.h"
#include "engine/parse/chart_key.h"
#include "semantics/obligation.h"

namespace tavrel::engine::parse::parser {

using ContextId = size_t;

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

// A context id as an item keeps it; ids past 32 bits saturate, and the
// parse fails at its next step (no store holds that many ids).
inline uint32_t item_ctx(ContextId id) { return id > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(id); }

}  // namespace tavrel::engine::parse::parser
