// The waiters' lists in their shared pool.
#include "engine/parse/waiters.h"

#include <algorithm>
#include <stdexcept>

namespace tavrel::engine::parse::parser {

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
  }
  const uint32_t id = narrow(pool_.size());
  if (id == npos) throw std::length_error("chart waiters past 32 bits");
  List& ends = lists_[list];
  pool_.emplace_back(item, child_ctx, ends.tail, list);
  if (ends.tail == npos) ends.head = id;
  else pool_[ends.tail].next = id;
  ends.tail = id;
}

void Waiters::clear() {
  for (const List& l : lists_) by_position_[l.position] = npos;
  lists_.clear();
  pool_.clear();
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
}

}  // namespace tavrel::engine::parse::parser
