// The characters an expression cannot tell apart, grouped into classes: two
// characters share a class when every set of the expression (each Char,
// Range and class node) holds both or neither. Automata then move on class
// ids, so a Unicode class of hundreds of ranges costs one move, and reading
// a character is a table look-up (ASCII) or one binary search.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace tavrel::regex {

class Alphabet {
 public:
  // One entry per interval of a set: (set index, lo, hi), lo <= hi. The
  // intervals of one set must be disjoint.
  struct Piece {
    uint32_t set;
    char32_t lo;
    char32_t hi;
  };
  explicit Alphabet(const std::vector<Piece>& pieces);

  uint32_t size() const { return static_cast<uint32_t>(rep_.size()); }

  // The class of a Unicode scalar value (never a surrogate or past U+10FFFF).
  uint32_t class_of(char32_t c) const { return c < 0x80 ? ascii_[c] : class_of_wide(c); }

  // A scalar value of class k; every character of the class behaves alike.
  char32_t representative(uint32_t k) const { return rep_[k]; }

 private:
  uint32_t class_of_wide(char32_t c) const;

  std::array<uint32_t, 0x80> ascii_{};
  std::vector<char32_t> starts_;    // elementary intervals [starts_[i], starts_[i + 1])
  std::vector<uint32_t> interval_;  // class of each elementary interval
  std::vector<char32_t> rep_;       // per class
};

}  // namespace tavrel::regex
