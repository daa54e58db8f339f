// Operations on regular-expression values: Brzozowski derivatives, the
// nullability and emptiness tests, simplification, prefix classification,
// and whole-text and longest-prefix matching.
//
// deriv and derivative return the exact unsimplified derivative trees
// (unchanged subtrees are shared, which is unobservable). Every operation
// walks the tree iteratively, so a literal a million characters long is safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "regex/regex.h"
#include "regex/to_pattern.h"  // ops::to_pattern, so this header covers all of regex::ops

namespace tavrel::regex::ops {

// Thrown by deriv, derivative and prefix_match (and prefix_kind on a value
// too large to compile) when the expression they would return holds more
// than kMaxAutomatonWeight distinct nodes of its own, besides those it
// shares with the operand (Size), or when building it takes far more nodes
// than the text is long (Work): no chain of derivatives can exhaust memory
// or run for minutes.
struct TooLarge : std::length_error {
  enum class Cause { Size, Work };
  explicit TooLarge(Cause cause);
};

// The derivative of r by c, unsimplified:
//   Empty, Epsilon -> Empty;  Char/Range -> Epsilon when c matches, else Empty;
//   Concat(l, r2) -> or(cat(deriv(l), r2), deriv(r2)) when l is nullable,
//                    else cat(deriv(l), r2);
//   Union(l, r2) -> or(deriv(l), deriv(r2));  Star(x) -> cat(deriv(x), Star(x)).
// When the trace switch admits TRACE for "deriv", writes one line
// "∂{r}/∂{c} = {result}" per node differentiated, children before parents.
Regex deriv(const Regex& r, char32_t c);

// deriv by every character of the UTF-8 text in order, with no
// simplification between steps; the empty text gives r.
Regex derivative(const Regex& r, std::string_view text);

// Whether the empty text is in the language of r.
bool is_nullable(const Regex& r);

// Structural emptiness: Empty; Concat when either side is empty; Union when
// both are. Exact for every tree whose ranges have low <= high.
bool is_empty(const Regex& r);

// Bottom-up rewriting: Concat with an Empty side is Empty, an Epsilon side
// is dropped; Union drops an Empty side and merges structurally equal
// sides; Star of Empty or Epsilon is Epsilon. Nothing else is rewritten.
Regex simplify(const Regex& r);

struct PrefixStatus {
  enum class Kind : uint8_t { Extensible, Complete, Prefix, NoMatch };
  Kind kind;
  Regex rest;  // the simplified derivative for Extensible and Prefix; Regex() (Empty) otherwise
};

// Classifies text against r from d = simplify(derivative(r, text)):
// NoMatch when is_empty(d), Complete when d is Epsilon, Extensible (rest d)
// when d is nullable, Prefix (rest d) otherwise.
PrefixStatus prefix_match(const Regex& r, std::string_view text);

// prefix_match(r, text).kind, without building the remaining expression.
PrefixStatus::Kind prefix_kind(const Regex& r, std::string_view text);

// Whether the whole text is in the language of r.
bool matches(const Regex& r, std::string_view text);

// Length in characters of the longest prefix of text in the language of r;
// nullopt when not even the empty prefix is.
std::optional<size_t> match_len(const Regex& r, std::string_view text);

}  // namespace tavrel::regex::ops
