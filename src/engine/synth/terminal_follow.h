// Which terminal can come right after which in a sentence of a grammar,
// with no typing: FIRST and FOLLOW sets over the distinct terminals. Each
// segment of an input is scanned by one terminal in any parse, so an input
// with two neighbouring segments that no pair of terminals scanning them
// can stand for has no parse, whatever its typing; a mask rejects such a
// candidate without a trial.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/grammar/spg.h"

namespace tavrel::engine::synth {

class TerminalFollow {
 public:
  // Terminals are numbered as distinct_terminals numbers them (the order
  // of ScanFilter's kinds); sets are bit masks, so a grammar with more
  // than 64 of them, a nonterminal named but never defined, or no start
  // leaves the sets full, which rejects nothing.
  explicit TerminalFollow(const grammar::SPG& grammar);

  static constexpr uint64_t kAll = ~uint64_t{0};

  // The terminals that scan a text whose kinds (ScanFilter::Classes::kinds)
  // are `kinds`: a match anywhere, the start of a match too when the text
  // is the input's last segment.
  uint64_t scanning(std::string_view kinds, bool last) const;
  // Whether a segment scanned by one of `before` can be followed by one
  // scanned by one of `after` in some sentence.
  bool may_follow(uint64_t before, uint64_t after) const;
  // Whether a sentence can begin with a segment scanned by one of `after`.
  bool may_begin(uint64_t after) const { return (first_of_start_ & after) != 0; }

 private:
  bool usable_ = false;
  std::vector<uint64_t> follow_;  // per terminal
  uint64_t first_of_start_ = kAll;
};

}  // namespace tavrel::engine::synth
