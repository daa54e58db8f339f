// Simplification: a bottom-up rewrite with a handful of local laws. The
// walk is iterative, shares every subtree that no law changes (and skips
// those known to be unchanged), and memoizes per call on nodes that are
// held more than once.
#include <unordered_map>
#include <vector>

#include "regex/derivative_detail.h"
#include "regex/ops.h"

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
  struct Frame {
    const Regex* node;
    bool children_done;
  };
  std::vector<Frame> frames{{&root, false}};
  std::vector<Regex> results;
  std::unordered_map<const void*, Regex> memo;
  auto pop = [&] {
    Regex r = std::move(results.back());
    results.pop_back();
    return r;
  };
  while (!frames.empty()) {
    const Frame f = frames.back();
    const Regex& n = *f.node;
    const Kind k = n.kind();
    if (n.known_simplified() || (k != Kind::Concat && k != Kind::Union && k != Kind::Star)) {
      frames.pop_back();
      results.push_back(n);
      continue;
    }
    const bool shared = n.use_count() > 1;
    if (!f.children_done) {
      if (shared) {
        auto it = memo.find(n.node_id());
        if (it != memo.end()) {
          frames.pop_back();
          results.push_back(it->second);
          continue;
        }
      }
      frames.back().children_done = true;
      if (k != Kind::Star) frames.push_back({&n.right(), false});
      frames.push_back({&n.left(), false});
      continue;
    }
    frames.pop_back();
    Regex out;
    if (k == Kind::Star) {
      Regex a = pop();
      if (a.is(Kind::Empty) || a.is(Kind::Epsilon)) out = Regex::epsilon();
      else if (a.same_node(n.child())) out = n;
      else out = Regex::star(std::move(a));
    } else {
      // The left result was pushed first.
      Regex b = pop();
      Regex a = pop();
      bool unchanged = a.same_node(n.left()) && b.same_node(n.right());
      if (k == Kind::Concat) {
        out = unchanged && !a.is(Kind::Empty) && !b.is(Kind::Empty) && !a.is(Kind::Epsilon) && !b.is(Kind::Epsilon)
                  ? n
                  : detail::simplify_cat(std::move(a), std::move(b));
      } else {
        out = unchanged && !a.is(Kind::Empty) && !b.is(Kind::Empty) && !(a == b)
                  ? n
                  : detail::simplify_or(std::move(a), std::move(b));
      }
    }
    if (shared) memo.emplace(n.node_id(), out);
    results.push_back(std::move(out));
  }
  return pop();
}

}  // namespace tavrel::regex::ops
