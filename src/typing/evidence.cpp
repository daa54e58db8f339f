// The hash of an evidence record, from the cached hashes of its terms.
#include "typing/evidence.h"

#include <string_view>
#include <vector>

#include "support/hash.h"

namespace tavrel::typing::term {

using support::hash::mix;
using support::hash::str_hash;

// Mixes the equation count, then each name's string hash and its term's cached hash in stored
// order, then the type's hash; it reads only the fields that operator== compares, so equal records
// hash equal.
size_t Evidence::hash() const {
  size_t h = mix(0, eqs.size());
  for (const auto& [name, t] : eqs) h = mix(mix(h, str_hash(name)), t.hash());
  return mix(h, ty.hash());
}

namespace {

// True for any name holding '#' or '%' anywhere, as "a#7" or "a%3"; a plain "a" is the caller's
// and keeps its name.
bool made_by_a_run(std::string_view name) { return name.find_first_of("#%") != std::string_view::npos; }

// Folds `t` into `h`, numbering the run-made variables by first occurrence
// in `seen` (iteratively: types may be deep).
size_t shape_of(const Term& t, size_t h, std::vector<std::string_view>& seen) {
  // A subterm without variables is folded by its cached hash in one step, with no walk below it.
  if (!t.has_var()) return mix(h, t.hash());
  std::vector<const Term*> stack{&t};
  while (!stack.empty()) {
    const Term* x = stack.back();
    stack.pop_back();
    if (!x->has_var()) {
      h = mix(h, x->hash());
      continue;
    }
    switch (x->kind()) {
      case Term::Kind::Var: {
        const std::string_view name = x->name();
        if (!made_by_a_run(name)) {
          h = mix(mix(h, 1), str_hash(name));
          break;
        }
        // k is the variable's first-occurrence rank: a#7, b#2, a#7 fold as (2,0), (2,1), (2,0), so
        // a%3, b%1, a%3 give the same hash.
        size_t k = 0;
        while (k < seen.size() && seen[k] != name) ++k;
        if (k == seen.size()) seen.push_back(name);
        h = mix(mix(h, 2), k);
        break;
      }
      case Term::Kind::Con: {
        h = mix(mix(mix(h, 3), str_hash(x->label())), x->children().size());
        const auto kids = x->children();
        // Pushing in reverse pops the children left to right, so swapping two children changes the
        // hash.
        for (size_t i = kids.size(); i-- > 0;) stack.push_back(&kids[i]);
        break;
      }
      case Term::Kind::Leaf: h = mix(h, x->hash()); break;
    }
  }
  return h;
}

}  // namespace

size_t Evidence::shape_hash() const {
  // One seen list spans the equation names, their terms and the type, so two records share a shape
  // hash only when one renaming fits the whole record.
  std::vector<std::string_view> seen;
  size_t h = mix(0, eqs.size());
  for (const auto& [name, t] : eqs) {
    if (made_by_a_run(name)) {
      size_t k = 0;
      while (k < seen.size() && seen[k] != name) ++k;
      if (k == seen.size()) seen.push_back(name);
      h = mix(mix(h, 2), k);
    } else {
      h = mix(mix(h, 1), str_hash(name));
    }
    h = shape_of(t, h, seen);
  }
  return shape_of(ty, h, seen);
}

}  // namespace tavrel::typing::term
