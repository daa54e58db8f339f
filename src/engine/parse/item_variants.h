// The typing states of the items queued under one key (see ItemVariants).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/parse/chart_item.h"

namespace tavrel::engine::parse::parser {

// The typing states (Item::sig) of the items queued under one key, under a
// grammar with typing rules: a key admits up to kMaxVariants different
// states, so that readings of one span that type differently each go on
// (one reading with the first state alone could be the one that does not
// type), while a grammar whose every split types differently still makes a
// bounded chart. Past the bound, further readings of that key are dropped.
//
// Ends are kept by position, for a chart that meets ends all over the
// input; or, made with `few_ends`, in a short list, for the end phase,
// whose items end at one or two places: a slot per position would cost it
// the whole input's length at every trial of a mask.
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
  // The keys of one end position. Most keys arrive once (every item of a
  // right-recursive list does), so a key first seen is only logged with
  // its state; the map that finds a key's states is made from the log when
  // a key of this end arrives again.
  struct End {
    std::vector<std::pair<ItemKey, uint32_t>> log;
    Map map;
    bool indexed = false;
    void clear() {
      log.clear();
      if (indexed) map.clear();
      indexed = false;
    }
  };

 public:
  static constexpr size_t kMaxVariants = 16;
  ItemVariants() = default;
  // No mark() or rewind() with `few_ends`.
  explicit ItemVariants(bool few_ends) : few_ends_(few_ends) {}
  // Whether an item of key `k` and state `sig` is new; `fresh`: the key
  // was first seen now.
  bool admit(const ItemKey& k, uint32_t sig, bool fresh) {
    End& e = at(k.v[4]);
    if (fresh) {
      e.log.emplace_back(k, sig);
      if (e.indexed) e.map[k].first = sig;
      return true;
    }
    if (!e.indexed) {
      for (const auto& [key, first] : e.log) e.map[key].first = first;
      e.indexed = true;
    }
    List& l = e.map[k];
    // A key queued without its state (a seed) holds the state 0.
    if (l.first == sig) return false;
    for (uint32_t s : l.more)
      if (s == sig) return false;
    if (l.more.size() + 1 >= kMaxVariants) return false;
    l.more.push_back(sig);
    return true;
  }
  // Empties every end, keeping the storage.
  void clear() {
    for (size_t e = 0; e < used_; ++e) by_end_[e].clear();
    used_ = 0;
    few_.clear();
  }
  struct Mark {
    size_t used = 0;
    // Of the last end in use.
    size_t logged = 0;
    bool indexed = false;
    Map::Mark map;
  };
  Mark mark() const {
    if (!used_) return Mark{};
    const End& e = by_end_[used_ - 1];
    return Mark{used_, e.log.size(), e.indexed, e.map.mark()};
  }
  // Drops the keys added since `m`: every one of them ends at the last
  // end in use then or later (see TypedParser's boundary).
  void rewind(Mark& m) {
    for (size_t e = m.used; e < used_; ++e) by_end_[e].clear();
    used_ = m.used;
    if (!used_) return;
    End& e = by_end_[used_ - 1];
    e.log.resize(m.logged);
    if (m.indexed) {
      e.map.rewind(m.map);
    } else if (e.indexed) {
      e.map.clear();
      e.indexed = false;
    }
  }

 private:
  End& at(size_t end) {
    if (few_ends_) {
      for (auto& [at_end, e] : few_)
        if (at_end == end) return e;
      return few_.emplace_back(end, End{}).second;
    }
    if (end >= by_end_.size()) by_end_.resize(end + 1);
    if (end >= used_) used_ = end + 1;
    return by_end_[end];
  }
  std::vector<End> by_end_;
  size_t used_ = 0;  // ends [0, used_) may hold keys of this parse
  bool few_ends_ = false;
  std::vector<std::pair<size_t, End>> few_;
};

}  // namespace tavrel::engine::parse::parser
