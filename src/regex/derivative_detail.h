// Internal to the regex operations: the derivative walk shared by deriv
// and prefix classification.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "regex/regex.h"

namespace tavrel::regex::ops::detail {

// simplify(deriv(r, c)) for an r that simplify returns unchanged, built
// directly with the simplifying constructors below (no unsimplified tree in
// between). Folding it over a text from simplify(r) yields exactly
// simplify(derivative(r, text)).
// `made`, when given, receives the number of nodes the step built.
Regex simplified_deriv(const Regex& r, char32_t c, size_t* made = nullptr);

// Bounds a run of derivative steps (one call) that starts from `origin`,
// told the nodes each step built. Memory: once the nodes made since the
// last look reach the count then found (at least kCheckEvery, and at least
// the origin's size, so the looks cost no more than the building they
// follow), it counts the distinct nodes of the current value that the
// origin does not hold, and throws TooLarge past kMaxAutomatonWeight: the
// caller's own nodes cost nothing new, however many the value shares.
// Time: more than kWorkBase nodes plus kWorkPerStep per step throws
// TooLarge (ordinary expressions build a few nodes per character).
class GrowthBound {
 public:
  static constexpr uint64_t kCheckEvery = 65536;
  static constexpr uint64_t kWorkBase = kMaxAutomatonWeight;
  static constexpr uint64_t kWorkPerStep = 64;
  // `origin` must outlive this bound.
  explicit GrowthBound(const Regex& origin) : origin_(&origin) {}
  // After one step that built `nodes` nodes and gave `value`.
  void made(size_t nodes, const Regex& value);

 private:
  const Regex* origin_;
  uint64_t total_ = 0, steps_ = 0;
  uint64_t since_check_ = 0;
  uint64_t next_check_ = kCheckEvery;
};

// simplify's rules for one Concat or Union whose sides are already simplified.
Regex simplify_cat(Regex a, Regex b);
Regex simplify_or(Regex a, Regex b);

// simplify(derivative(r, text)) taken one character at a time. A simplified
// expression is kept as cat(...cat(cat(head, f1), f2)..., fn) with factors
// = [fn, ..., f2, f1] (next factor at the back). While factors remain, head
// and every factor are neither Empty nor Epsilon, so the plain cat of the
// pieces is the simplified tree itself. A long concatenation (a literal is
// a left chain as deep as it is long) then costs, per character, only the
// shortest non-nullable left part that the character reaches.
class Chain {
 public:
  // `simplified` must be a simplified expression.
  explicit Chain(Regex simplified) : origin_(simplified), head_(std::move(simplified)), growth_(origin_) {}

  // The language is empty from here on (every further step keeps it so).
  bool dead() const { return head_.is(Kind::Empty); }
  // The empty text is in the current language.
  bool nullable() const { return non_nullable_ == 0 && head_.nullable(); }

  void step(char32_t c);
  // The simplified derivative taken so far.
  Regex take();

 private:
  void push(Regex f);
  Regex pop();

  Regex origin_;  // what the steps start from, for growth_
  Regex head_;
  GrowthBound growth_;
  std::vector<Regex> factors_;
  size_t non_nullable_ = 0;  // factors that are not nullable
};

}  // namespace tavrel::regex::ops::detail
