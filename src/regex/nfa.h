// Nondeterministic automaton with epsilon moves (Thompson-style, sharing
// entry states), built from a regular-expression value. Character moves are
// labelled by inclusive ranges: a Range node contributes one move per piece
// of it outside the surrogate block U+D800..U+DFFF (none, one or two), so
// large classes cost a few moves instead of one per code point.
// States and moves are stored flat (per-state slices of shared arrays).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "regex/regex.h"

namespace tavrel::regex::nfa {

using StateId = uint32_t;

// A move on every character c with lo <= c <= hi.
struct Transition {
  char32_t lo;
  char32_t hi;
  StateId target;
};

// The state list under construction; moves are kept in the order added.
struct Builder {
  StateId num_states = 0;
  std::vector<std::pair<StateId, StateId>> epsilon;         // (from, to)
  std::vector<std::pair<StateId, Transition>> transitions;  // (from, move)

  StateId add_state() { return num_states++; }
};

class NFA {
 public:
  // The automaton of r: start state 0, one accepting state.
  static NFA from(const Regex& r);

  // Adds the fragment of `node` beginning at `entry`; returns its exit.
  // Iterative: safe on trees of any depth. No fragment adds a move into
  // its own entry state.
  static StateId build_from_regex(Builder& builder, const Regex& node, StateId entry);

  // `ids` extended by every state reachable through epsilon moves: the
  // given states first (duplicates kept), then the others in discovery
  // order. Linear in the states and moves visited.
  std::vector<StateId> epsilon_closure(std::vector<StateId> ids) const;

  size_t size() const { return eps_begin_.size() - 1; }
  StateId start() const { return 0; }
  StateId accept() const { return accept_; }
  std::span<const StateId> epsilon(StateId s) const {
    return {eps_.data() + eps_begin_[s], eps_.data() + eps_begin_[s + 1]};
  }
  std::span<const Transition> transitions(StateId s) const {
    return {tr_.data() + tr_begin_[s], tr_.data() + tr_begin_[s + 1]};
  }

 private:
  std::vector<uint32_t> eps_begin_, tr_begin_;  // size() + 1 offsets each
  std::vector<StateId> eps_;
  std::vector<Transition> tr_;
  StateId accept_ = 0;
};

}  // namespace tavrel::regex::nfa
