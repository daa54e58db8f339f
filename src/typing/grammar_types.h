// Questions about a grammar's types answered from the grammar alone: the
// normal form of a type text, the unifier of two type texts, the
// constructor signature and the compiled listing of a rule. Nothing is
// cached; type text is read and written in the grammar's own notation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result.h"
#include "typing/term.h"

namespace tavrel::engine::grammar {
class SPG;
}

namespace tavrel::typing::grammar_types {

using Bindings = std::vector<std::pair<std::string, std::string>>;

// Normal form of a type text under the grammar's rewrite pairs. Text that
// does not parse fails with the parser's own message.
Result<term::Term> normal_form(const engine::grammar::SPG& grammar, std::string_view text);

// Unifies two type texts, plainly or (modulo set) under the rewrite pairs:
// every bound variable with its fully resolved value rendered in the
// grammar's notation, in the substitution's order, or no value on a clash.
// Text that does not parse fails with the parser's own message; `a` is read
// first.
Result<std::optional<Bindings>> unify_texts(const engine::grammar::SPG& grammar, std::string_view a, std::string_view b,
                                            bool modulo);

// Every constructor (nonterminal) with each arity it appears at (the
// nonterminals of one of its alternatives), sorted by name bytes then
// arity, without repeats.
std::vector<std::pair<std::string, uint64_t>> constructor_signature(const engine::grammar::SPG& grammar);

// The instruction listing the named typing rule compiles to; fails when the
// grammar has no rule of that name.
Result<std::string> rule_listing(const engine::grammar::SPG& grammar, std::string_view name);

}  // namespace tavrel::typing::grammar_types
