// Rewriting over terms: rewrite rules from the grammar's rewrite pairs,
// innermost-first normalization, one-way matching, unification modulo the
// rules and the test whether a failed unification is final.
#pragma once

#include <vector>

#include "typing/term.h"
#include "typing/unify.h"

namespace tavrel::engine::grammar {
class SPG;
}

namespace tavrel::typing::normalize {

struct RewriteRule {
  term::Term lhs;
  term::Term rhs;
  bool operator==(const RewriteRule& o) const { return lhs == o.lhs && rhs == o.rhs; }
};

// Root rewrites of one normalization level before it gives up.
inline constexpr size_t kMaxRootRewrites = 1024;
// Rewrites of one whole `normalize` call, nested levels included: a base
// plus an allowance per node of the argument (nodes counted up to 65536). A rule set that never settles
// (a ⇝ b with b ⇝ a, ?x ⇝ ?x, commuting children) would otherwise nest
// without end; once the budget is spent every level returns its current term.
// The base is large enough that rule sets which do settle, even after some
// ten thousand rewrites, reach their normal form.
inline constexpr size_t kRewriteBudgetBase = size_t{1} << 16;
inline constexpr size_t kRewriteBudgetPerNode = 16;

struct Normalizer {
  std::vector<RewriteRule> rules;

  // The normal form: children first, then the first matching rule at the
  // root, whose instantiated right side is normalized again.
  term::Term normalize(const term::Term& t) const;
};

// Rules of the grammar's rewrite pairs, in order; pairs with a side that
// does not parse are left out. (Type text is read with a copy of the
// grammar that has no rewrite pairs, so reading them nests no further.)
std::vector<RewriteRule> rewrite_rules_from_grammar(const engine::grammar::SPG& grammar);
Normalizer normalizer_from_grammar(const engine::grammar::SPG& grammar);

// Whether `subject` is an instance of `pattern`; binds pattern variables.
bool match_into(const term::Term& pattern, const term::Term& subject, term::Substitution& s);

bool unify_modulo(const Normalizer& n, const term::Term& a, const term::Term& b, term::Substitution& s,
                  bool occurs_check);

// Whether a failed unification of a and b can never succeed later.
bool failure_is_stable(const Normalizer& n, const term::Term& a, const term::Term& b);

}  // namespace tavrel::typing::normalize
