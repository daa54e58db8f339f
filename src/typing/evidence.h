// The evidence record a typed parse node carries: its type and the
// equations its typing rule fixed, with a structural hash.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "typing/term.h"

namespace tavrel::typing::term {

struct Evidence {
  Term ty;
  std::vector<std::pair<std::string, Term>> eqs;  // sorted by name

  bool operator==(const Evidence& o) const { return ty == o.ty && eqs == o.eqs; }
  size_t hash() const;
  // A hash that two records share when they differ only in the names of
  // the variables that one typing run made (rule-instance names "a#7",
  // instantiated ones "a%3"), renamed consistently: what a parent can tell
  // of a child's typing, whichever run typed it. The caller's variables
  // (names without '#' or '%') keep their names.
  size_t shape_hash() const;
};

struct EvidenceHash {
  size_t operator()(const Evidence& e) const { return e.hash(); }
};

}  // namespace tavrel::typing::term
