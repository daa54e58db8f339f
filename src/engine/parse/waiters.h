// The items that wait for a nonterminal at a position, to be advanced over
// each node it completes there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/parse/chart_item.h"

namespace tavrel::engine::parse::parser {

// An item waiting for a nonterminal, predicted under `child_ctx`.
struct Waiter {
  Item item;
  uint32_t child_ctx = 0;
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
  // The cost against a parse's byte bound: the waiters and lists it holds.
  size_t bytes() const { return pool_.size() * sizeof(Slot) + lists_.size() * sizeof(List); }
  void clear();
  // Makes room for the lists of positions 0 to n.
  void set_positions(size_t n) {
    if (by_position_.size() < n + 1) by_position_.resize(n + 1, npos);
  }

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
};

}  // namespace tavrel::engine::parse::parser
