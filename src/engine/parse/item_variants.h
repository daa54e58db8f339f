// The typing states of the items queued under one key (see ItemVariants).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/parse/chart_item.h"

namespace tavrel::engine::parse::parser {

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
  using Map = KeyMap<6, List>;

 public:
  static constexpr size_t kMaxVariants = 16;
  // Whether an item of key `k` and state `sig` is new; `fresh`: the key
  // was first seen now.
  bool admit(const ItemKey& k, uint32_t sig, bool fresh) {
    List& l = at(k.v[4])[k];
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
  // Empties every map, keeping their storage.
  void clear() {
    for (size_t e = 0; e < used_; ++e) by_end_[e].clear();
    used_ = 0;
  }
  struct Mark {
    size_t used = 0;
    Map::Mark last;  // of the map of the last end in use
  };
  Mark mark() const { return Mark{used_, used_ ? by_end_[used_ - 1].mark() : Map::Mark{}}; }
  // Drops the keys added since `m`: every one of them ends at the last
  // end in use then or later (see TypedParser's boundary).
  void rewind(Mark& m) {
    for (size_t e = m.used; e < used_; ++e) by_end_[e].clear();
    used_ = m.used;
    if (used_) by_end_[used_ - 1].rewind(m.last);
  }

 private:
  // One map per end position: the queue works through the input roughly
  // in order, so the map in use stays small and in cache.
  Map& at(size_t end) {
    if (end >= by_end_.size()) by_end_.resize(end + 1);
    if (end >= used_) used_ = end + 1;
    return by_end_[end];
  }
  std::vector<Map> by_end_;
  size_t used_ = 0;  // maps [0, used_) may hold keys of this parse
};

}  // namespace tavrel::engine::parse::parser
