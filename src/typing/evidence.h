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
};

struct EvidenceHash {
  size_t operator()(const Evidence& e) const { return e.hash(); }
};

}  // namespace tavrel::typing::term
