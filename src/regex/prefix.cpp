// Prefix classification. The classification is defined on
// d = simplify(derivative(r, text)); that tree equals the fold of the
// simplifying derivative over the text starting from simplify(r), because
// simplify(deriv(x, c)) == simplify(deriv(simplify(x), c)) for every x.
// Folding keeps every intermediate expression small and lets the walk stop
// as soon as it reaches Empty (whose derivatives are all Empty).
//
// A long concatenation (a literal is a left chain as deep as it is long)
// is kept as a head and a stack of pending right factors: deriving the
// chain only derives its shortest non-nullable left part, so each character
// costs the size of that part instead of the whole chain, and the tree is
// rebuilt once at the end.
//
// With the "deriv" trace raised the unsimplified derivative is built
// instead, so that its trace lines are written.
#include <vector>

#include "engine/debug.h"
#include "regex/derivative_detail.h"
#include "regex/ops.h"
#include "regex/utf8.h"

namespace tavrel::regex::ops {

namespace {

// A simplified expression as cat(...cat(cat(head, f1), f2)..., fn) with
// factors = [fn, ..., f2, f1] (next factor at the back). While factors
// remain, head and every factor are neither Empty nor Epsilon, so the plain
// cat of the pieces is the simplified tree itself.
class Chain {
 public:
  explicit Chain(Regex r) : head_(std::move(r)) {}

  bool dead() const { return head_.is(Kind::Empty); }

  void step(char32_t c) {
    // Split off the right factors of the head's left spine, then take back
    // just enough of them for the head to be non-nullable: every enclosing
    // Concat then has a non-nullable left side and derives as
    // cat(deriv(left), right).
    while (head_.is(Kind::Concat)) {
      factors_.push_back(head_.right());
      Regex left = head_.left();
      head_ = std::move(left);
    }
    while (head_.nullable() && !factors_.empty()) {
      head_ = Regex::cat(std::move(head_), std::move(factors_.back()));
      factors_.pop_back();
    }
    Regex d = detail::simplified_deriv(head_, c);
    if (factors_.empty() || !(d.is(Kind::Empty) || d.is(Kind::Epsilon))) {
      head_ = std::move(d);
    } else if (d.is(Kind::Empty)) {
      head_ = std::move(d);
      factors_.clear();
    } else {
      head_ = std::move(factors_.back());
      factors_.pop_back();
    }
  }

  Regex take() {
    while (!factors_.empty()) {
      head_ = Regex::cat(std::move(head_), std::move(factors_.back()));
      factors_.pop_back();
    }
    return std::move(head_);
  }

 private:
  Regex head_;
  std::vector<Regex> factors_;
};

}  // namespace

PrefixStatus prefix_match(const Regex& r, std::string_view text) {
  Regex d;
  if (engine::debug::is_debug_enabled(engine::debug::DebugLevel::TRACE, "deriv")) {
    d = simplify(derivative(r, text));
  } else {
    Chain chain(simplify(r));
    size_t pos = 0;
    while (pos < text.size() && !chain.dead()) {
      size_t len = 0;
      char32_t c = utf8::decode(text, pos, len);
      chain.step(c);
      pos += len;
    }
    d = chain.take();
  }
  if (is_empty(d)) return {PrefixStatus::Kind::NoMatch, Regex()};
  if (d.is(Kind::Epsilon)) return {PrefixStatus::Kind::Complete, Regex()};
  if (is_nullable(d)) return {PrefixStatus::Kind::Extensible, std::move(d)};
  return {PrefixStatus::Kind::Prefix, std::move(d)};
}

}  // namespace tavrel::regex::ops
