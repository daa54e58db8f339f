// One alternative of a nonterminal: its right-hand side, in order.
#pragma once

#include <vector>

#include "engine/grammar/symbol.h"

namespace tavrel::engine::grammar::production {

struct Production {
  std::vector<symbol::Symbol> rhs;  // empty: derives the empty text

  bool operator==(const Production& o) const { return rhs == o.rhs; }
};

}  // namespace tavrel::engine::grammar::production

namespace tavrel::engine::grammar {
using production::Production;
}
