// Deterministic automata by subset construction over the NFA, the product
// of two automata, and the reachability test behind Regex::has_intersection.
//
// The alphabet is partitioned into character intervals: a DFA state's moves
// are sorted, disjoint ranges, split only where some NFA move of the state
// begins or ends, so large classes cost a few moves. A subset is identified
// by the NFA states in it that have character moves, plus whether it holds
// the accepting state: subsets that agree on both accept the same texts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "regex/nfa.h"
#include "regex/regex.h"

namespace tavrel::regex::dfa {

using StateId = uint32_t;

// A move on every character c with lo <= c <= hi.
struct Edge {
  char32_t lo;
  char32_t hi;
  StateId target;
};

struct DFAState {
  std::vector<Edge> edges;  // sorted by lo, disjoint
};

class DFA {
 public:
  std::vector<DFAState> states;
  std::vector<bool> accepting;  // per state
  StateId start = 0;

  // Subset construction: breadth-first, state 0 is the start subset.
  static DFA from_regex(const Regex& r);
  static DFA from_nfa(const nfa::NFA& nfa);

  // Whether an accepting state is reachable from the start.
  bool is_accepting() const;

  // The move of state s on c, if any.
  std::optional<StateId> next(StateId s, char32_t c) const;
};

// Product automaton: reachable pairs of states moving together on every
// character both sides can read; a pair accepts when both sides do. (Pairs
// where one side has stopped can never accept and are left out.)
DFA operator&(const DFA& a, const DFA& b);

// Subsets of one NFA's states, interned to dense ids on demand, with the
// moves of each subset computed on first request. Shared by the eager DFA
// construction, lazy matching and the lazy product behind has_intersection.
class Powerset {
 public:
  static constexpr StateId kNone = UINT32_MAX;

  explicit Powerset(const nfa::NFA& nfa);

  // The subset of the start state's closure.
  StateId start();
  bool accepting(StateId id) const { return accepting_[id] != 0; }
  // A subset with no character moves that does not accept: every run
  // through it ends without a match.
  bool dead(StateId id) const { return key(id).empty() && !accepting(id); }
  size_t size() const { return accepting_.size(); }

  // Sorted disjoint moves; a move to a dead subset is left out.
  std::span<const Edge> moves(StateId id);
  // The subset reached from id on c, or kNone.
  StateId step(StateId id, char32_t c);

  // Drops every subset except `keep`, which is renumbered; returns its new
  // id. Bounds memory in long matching runs.
  StateId reset_keeping(StateId keep);
  // Approximate memory held, in bytes.
  size_t footprint() const;

 private:
  std::span<const uint32_t> key(StateId id) const {
    return {keys_.data() + key_begin_[id], keys_.data() + key_begin_[id + 1]};
  }
  // Interns the closure of the given NFA states (marked in scratch).
  StateId intern_closure(std::span<const nfa::StateId> targets);
  StateId intern(std::span<const uint32_t> key, bool accepting);
  void grow_table();

  const nfa::NFA& nfa_;
  std::vector<uint32_t> keys_;       // subset keys, concatenated
  std::vector<uint32_t> key_begin_;  // size() + 1 offsets
  std::vector<uint8_t> accepting_;
  std::vector<uint64_t> hashes_;
  std::vector<uint32_t> moves_begin_, moves_len_;  // into edges_; len kNone: not computed
  std::vector<Edge> edges_;
  std::vector<StateId> table_;  // open addressing over ids
  // Scratch for closures.
  std::vector<uint32_t> mark_;
  uint32_t stamp_ = 0;
  std::vector<nfa::StateId> stack_, important_, targets_;
  struct Active {
    char32_t lo, hi;
    nfa::StateId target;
  };
  std::vector<Active> sweep_, active_;
  std::vector<uint64_t> points_;
};

}  // namespace tavrel::regex::dfa
