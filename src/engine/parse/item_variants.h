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

}  // namespace tavrel::engine::parse::parser
