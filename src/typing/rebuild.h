// The bottom-up rebuild of a term that freshening and substitution share.
#pragma once

#include <utility>
#include <vector>

#include "typing/term.h"

namespace tavrel::typing::term::detail {

// Rebuilds a term bottom-up with `leaf_fn` deciding the replacement of each
// variable (other nodes are passed to it too but must come back as they
// are); subterms without variables and constructors whose children all come
// back unchanged keep their node. Children are visited left to right, depth first.
template <class F>
Term rebuild(const Term& root, F&& leaf_fn) {
  struct Frame {
    Term t;
    size_t next = 0;
    std::vector<Term> kids;
    bool changed = false;
  };
  std::vector<Frame> stack;
  Term done;
  auto deliver = [&](Term v) {
    if (stack.empty()) {
      done = std::move(v);
      return;
    }
    Frame& f = stack.back();
    if (!v.same_node(f.t.children()[f.kids.size()])) f.changed = true;
    f.kids.push_back(std::move(v));
  };
  auto start = [&](const Term& t) {
    if (t.is_con() && !t.children().empty() && t.has_var()) {
      stack.push_back(Frame{t, 0, {}, false});
      stack.back().kids.reserve(t.children().size());
    } else {
      deliver(leaf_fn(t));
    }
  };
  start(root);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.t.children().size()) {
      const Term& c = f.t.children()[f.next++];
      start(c);
      continue;
    }
    Frame fin = std::move(stack.back());
    stack.pop_back();
    if (fin.changed) deliver(Term::con(fin.t.label(), std::move(fin.kids)));
    else deliver(std::move(fin.t));
  }
  return done;
}

}  // namespace tavrel::typing::term::detail
