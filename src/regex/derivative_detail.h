// Internal to the regex operations: the derivative walk shared by deriv
// and prefix classification.
#pragma once

#include <vector>

#include "regex/regex.h"

namespace tavrel::regex::ops::detail {

// simplify(deriv(r, c)) for an r that simplify returns unchanged, built
// directly with the simplifying constructors below (no unsimplified tree in
// between). Folding it over a text from simplify(r) yields exactly
// simplify(derivative(r, text)).
Regex simplified_deriv(const Regex& r, char32_t c);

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
  explicit Chain(Regex simplified) : head_(std::move(simplified)) {}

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

  Regex head_;
  std::vector<Regex> factors_;
  size_t non_nullable_ = 0;  // factors that are not nullable
};

}  // namespace tavrel::regex::ops::detail
