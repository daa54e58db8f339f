// How the segments of a parse classify against the grammar's terminals.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/parse/chart_key.h"

namespace tavrel::engine::parse::parser {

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

}  // namespace tavrel::engine::parse::parser
