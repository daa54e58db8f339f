// Placeholder until types in the grammar's notation land.
#include "typing/syntax.h"

#include "engine/grammar/spg.h"
#include "typing/term.h"

namespace tavrel::typing::term {

Result<Term> Term::parse(const engine::grammar::SPG&, std::string_view text) {
  return Err{"type '" + std::string(text) + "' has no complete parse"};
}

}  // namespace tavrel::typing::term
