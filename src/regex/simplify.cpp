// Simplification: a bottom-up rewrite with a handful of local laws. The
// walk is iterative, shares every subtree that no law changes (and skips
// those known to be unchanged), and memoizes per call on nodes that are
// held more than once.
#include <utility>

#include "regex/derivative_detail.h"
#include "regex/ops.h"
#include "regex/postorder.h"

namespace tavrel::regex::ops {

namespace detail {

Regex simplify_cat(Regex a, Regex b) {
  if (a.is(Kind::Empty) || b.is(Kind::Empty)) return Regex::empty();
  if (a.is(Kind::Epsilon)) return b;
  if (b.is(Kind::Epsilon)) return a;
  return Regex::cat(std::move(a), std::move(b));
}

Regex simplify_or(Regex a, Regex b) {
  if (a.is(Kind::Empty)) return b;
  if (b.is(Kind::Empty)) return a;
  if (a == b) return a;
  return Regex::or_(std::move(a), std::move(b));
}

}  // namespace detail

Regex simplify(const Regex& root) {
  auto whole = [](const Regex& n) { return n.known_simplified(); };
  auto leaf = [](const Regex& n) { return n; };
  auto join = [](const Regex& n, Regex a, Regex b) -> Regex {
    if (n.kind() == Kind::Star) {
      if (a.is(Kind::Empty) || a.is(Kind::Epsilon)) return Regex::epsilon();
      if (a.same_node(n.child())) return n;
      return Regex::star(std::move(a));
    }
    bool unchanged = a.same_node(n.left()) && b.same_node(n.right());
    if (n.kind() == Kind::Concat) {
      return unchanged && !a.is(Kind::Empty) && !b.is(Kind::Empty) && !a.is(Kind::Epsilon) && !b.is(Kind::Epsilon)
                 ? n
                 : detail::simplify_cat(std::move(a), std::move(b));
    }
    return unchanged && !a.is(Kind::Empty) && !b.is(Kind::Empty) && !(a == b)
               ? n
               : detail::simplify_or(std::move(a), std::move(b));
  };
  return fold_postorder<Regex>(root, whole, leaf, join);
}

}  // namespace tavrel::regex::ops
