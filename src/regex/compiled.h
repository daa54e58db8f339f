// The compiled form of a regular-expression value, built once per value
// (Regex::compiled, published with a compare-and-swap) and reused by every
// later call: the alphabet classes of its sets and a Thompson automaton
// whose character moves are labelled by whole sets (a class node of
// hundreds of ranges is one move), both immutable; and two lazily filled
// caches, a deterministic one over (state, class) shared by matches,
// match_len and prefix classification, and the memoised derivatives
// (DerivativeCache). Values are shared across threads, so each cache is
// parked in a CacheSlot: a call runs on it alone, and a call that overlaps
// another on a second thread fills a fresh one. No call waits for another.
//
// Bounds: the automaton is built only for trees of at most
// kMaxAutomatonWeight nodes (Regex::automaton_weight); a cache holds at most
// kCacheBudgetBytes and is cleared when full, after which each character
// costs at most one pass over the automaton (time linear in the text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "regex/ops.h"
#include "regex/regex.h"

namespace tavrel::regex {

// Memory the deterministic cache of one value may hold.
inline constexpr size_t kCacheBudgetBytes = size_t{8} << 20;

class Compiled {
 public:
  // Null when r.automaton_weight() > kMaxAutomatonWeight.
  static std::unique_ptr<Compiled> build(const Regex& r);
  ~Compiled();
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;

  // ops::matches and ops::match_len.
  bool matches(std::string_view text) const;
  std::optional<size_t> match_len(std::string_view text) const;

  // The kind of ops::prefix_match(r, text), from the language left after
  // text. Exact when every set of the tree holds some scalar value (then a
  // simplified tree is Empty, Epsilon, nullable or not exactly as its
  // language is empty, {""}, holds "" or not); nullopt otherwise.
  std::optional<ops::PrefixStatus::Kind> prefix_kind(std::string_view text) const;

  // simplify(ops::derivative(r, text)) from memoised states, or nullopt
  // when a state on the way is too large to keep (DerivativeCache).
  std::optional<Regex> simplified_derivative(std::string_view text) const;

  // Number of character classes (for tests).
  uint32_t alphabet_size() const;

  struct Impl;

 private:
  explicit Compiled(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavrel::regex
