// Prefix classification. The classification is defined on
// d = simplify(derivative(r, text)); that tree equals the fold of the
// simplifying derivative over the text starting from simplify(r), because
// simplify(deriv(x, c)) == simplify(deriv(simplify(x), c)) for every x.
// Folding keeps every intermediate expression small and lets the walk stop
// as soon as it reaches Empty (whose derivatives are all Empty).
// The fold runs on detail::Chain, which keeps a long concatenation as a
// head and its pending right factors.
//
// With the "deriv" trace raised the unsimplified derivative is built
// instead, so that its trace lines are written.
#include <optional>
#include <vector>

#include "engine/debug.h"
#include "regex/compiled.h"
#include "regex/derivative_detail.h"
#include "regex/ops.h"
#include "regex/reference.h"
#include "regex/utf8.h"

namespace tavrel::regex::ops {

namespace detail {

void Chain::push(Regex f) {
  if (!f.nullable()) ++non_nullable_;
  factors_.push_back(std::move(f));
}

Regex Chain::pop() {
  Regex f = std::move(factors_.back());
  factors_.pop_back();
  if (!f.nullable()) --non_nullable_;
  return f;
}

void Chain::step(char32_t c) {
  // Split off the right factors of the head's left spine, then take back
  // just enough of them for the head to be non-nullable: every enclosing
  // Concat then has a non-nullable left side and derives as
  // cat(deriv(left), right).
  while (head_.is(Kind::Concat)) {
    push(head_.right());
    Regex left = head_.left();
    head_ = std::move(left);
  }
  while (head_.nullable() && !factors_.empty()) head_ = Regex::cat(std::move(head_), pop());
  size_t made = 0;
  Regex d = simplified_deriv(head_, c, &made);
  growth_.made(made, d);
  if (factors_.empty() || !(d.is(Kind::Empty) || d.is(Kind::Epsilon))) {
    head_ = std::move(d);
  } else if (d.is(Kind::Empty)) {
    head_ = std::move(d);
    factors_.clear();
    non_nullable_ = 0;
  } else {
    head_ = pop();
  }
}

Regex Chain::take() {
  while (!factors_.empty()) head_ = Regex::cat(std::move(head_), pop());
  return std::move(head_);
}

}  // namespace detail

namespace {

bool tracing() { return engine::debug::is_debug_enabled(engine::debug::DebugLevel::TRACE, "deriv"); }

PrefixStatus classify(Regex d) {
  if (is_empty(d)) return {PrefixStatus::Kind::NoMatch, Regex()};
  if (d.is(Kind::Epsilon)) return {PrefixStatus::Kind::Complete, Regex()};
  if (is_nullable(d)) return {PrefixStatus::Kind::Extensible, std::move(d)};
  return {PrefixStatus::Kind::Prefix, std::move(d)};
}

}  // namespace

namespace reference {

PrefixStatus prefix_match(const Regex& r, std::string_view text) {
  Regex d;
  if (tracing()) {
    d = simplify(derivative(r, text));
  } else {
    detail::Chain chain(simplify(r));
    size_t pos = 0;
    while (pos < text.size() && !chain.dead()) {
      size_t len = 0;
      char32_t c = utf8::decode(text, pos, len);
      chain.step(c);
      pos += len;
    }
    d = chain.take();
  }
  return classify(std::move(d));
}

}  // namespace reference

PrefixStatus::Kind prefix_kind(const Regex& r, std::string_view text) {
  if (!tracing()) {
    if (const Compiled* c = r.compiled()) {
      if (auto kind = c->prefix_kind(text)) return *kind;
    }
  }
  return reference::prefix_match(r, text).kind;
}

PrefixStatus prefix_match(const Regex& r, std::string_view text) {
  if (!tracing()) {
    if (const Compiled* c = r.compiled()) {
      if (std::optional<Regex> d = c->simplified_derivative(text)) return classify(std::move(*d));
      auto kind = c->prefix_kind(text);
      // Both carry no tree; the others need the derivative itself.
      if (kind == PrefixStatus::Kind::NoMatch || kind == PrefixStatus::Kind::Complete) return {*kind, Regex()};
    }
  }
  return reference::prefix_match(r, text);
}

}  // namespace tavrel::regex::ops
