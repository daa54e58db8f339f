// Rewriting: innermost normalization, matching, unification modulo rules,
// and termination on rule sets that never settle.
#include "typing/normalize.h"

#include <gtest/gtest.h>

namespace tavrel::typing::normalize {
namespace {

using pattern::Pattern;
using regex::Regex;
using term::Substitution;
using term::Term;

// Shorthands for building terms: V a variable, L a leaf holding the raw pattern of its text, C a
// constructor with children (none by default), and R a rewrite rule from its left side to its
// right side.
Term V(std::string n) { return Term::var(std::move(n)); }
Term L(std::string_view text) { return Term::leaf(Pattern::raw(text)); }
Term C(std::string l, std::vector<Term> k = {}) { return Term::con(std::move(l), std::move(k)); }
RewriteRule R(Term l, Term r) { return RewriteRule{std::move(l), std::move(r)}; }

TEST(Normalize, NoRulesIsTheFreeTheory) {
  Normalizer n;
  Term t = C("f", {V("x"), L("a")});
  // With no rules the term is already normal, so normalize hands back the very same node, not just
  // an equal one.
  EXPECT_TRUE(n.normalize(t).same_node(t));
  Substitution a, b;
  // Without rules, unify_modulo must give exactly what plain syntactic unification gives, here on
  // x against f(x).
  EXPECT_EQ(unify_modulo(n, V("x"), C("f", {V("x")}), a, true), term::unify(V("x"), C("f", {V("x")}), b, true));
  EXPECT_TRUE(failure_is_stable(n, C("f", {V("x")}), L("a")));
  EXPECT_TRUE(failure_is_stable(n, C("f", {L("a")}), C("g", {L("a")})));
}

TEST(Normalize, InnermostFirstAndFirstRuleWins) {
  struct Case {
    std::vector<RewriteRule> rules;
    Term in, out;
  };
  // Each case gives a rule list, an input and its normal form: f(f(a)) under g unwraps to g(a); a
  // reaches c whichever order the two rules come in, since each result is normalized again; f(a)
  // becomes g(a), not h(a), because the first matching rule is used.
  std::vector<Case> cases = {
      {{R(C("f", {V("x")}), V("x"))}, C("g", {C("f", {C("f", {L("a")})})}), C("g", {L("a")})},
      {{R(L("a"), L("b")), R(L("b"), L("c"))}, L("a"), L("c")},
      {{R(L("b"), L("c")), R(L("a"), L("b"))}, L("a"), L("c")},
      {{R(C("f", {V("x")}), C("g", {V("x")})), R(C("f", {V("x")}), C("h", {V("x")}))}, C("f", {L("a")}),
       C("g", {L("a")})},
      // The rewritten root is normalized again, children first.
      {{R(C("f", {V("x")}), C("g", {C("h", {V("x")})})), R(C("h", {V("x")}), V("x"))}, C("f", {L("a")}),
       C("g", {L("a")})},
      // A leaf pattern matches only an equal expression, not a wider language.
      {{R(L("a"), L("b"))}, Term::leaf(Pattern{Regex::star(Regex::chr('a'))}),
       Term::leaf(Pattern{Regex::star(Regex::chr('a'))})},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    Normalizer n{cases[i].rules};
    EXPECT_EQ(n.normalize(cases[i].in), cases[i].out) << i;
  }
}

TEST(Normalize, MatchInto) {
  Substitution s;
  // A variable repeated in the pattern must match equal subterms, so f(x, x) matches f(a, a) but
  // not f(a, b).
  EXPECT_TRUE(match_into(C("f", {V("x"), V("x")}), C("f", {L("a"), L("a")}), s));
  EXPECT_EQ(s.at("x"), L("a"));
  Substitution t;
  EXPECT_FALSE(match_into(C("f", {V("x"), V("x")}), C("f", {L("a"), L("b")}), t));
  Substitution u;
  // "⊤" is an ordinary pattern variable; subject variables are data.
  EXPECT_TRUE(match_into(C("f", {V("⊤")}), C("f", {V("y")}), u));
  EXPECT_EQ(u.at("⊤"), V("y"));
  Substitution w;
  // A leaf in the pattern does not match a subject variable, and a nullary f does not match f with
  // one child.
  EXPECT_FALSE(match_into(C("f", {L("a")}), C("f", {V("y")}), w));
  EXPECT_FALSE(match_into(C("f"), C("f", {L("a")}), w));
}

TEST(Normalize, VariablesBlockRewritesUntilBound) {
  Normalizer n{{R(C("f", {L("a")}), L("c"))}};
  Substitution s;
  // The subject f(x) does not match the rule's f(a) while x is unbound, so it stays as it is and
  // does not unify with c.
  EXPECT_FALSE(unify_modulo(n, C("f", {V("x")}), L("c"), s, true));
  // This failure is not stable, because binding x to a later would let f(x) rewrite to c; f(a)
  // against g(a) is stable, since f(a) becomes c and no variable is left.
  EXPECT_FALSE(failure_is_stable(n, C("f", {V("x")}), L("c")));
  EXPECT_FALSE(failure_is_stable(n, C("f", {V("x")}), C("g", {L("a")})));
  EXPECT_TRUE(failure_is_stable(n, C("f", {L("a")}), C("g", {L("a")})));
  Substitution ok;
  EXPECT_TRUE(unify_modulo(n, C("f", {L("a")}), L("c"), ok, true));
  // Bindings hold normal forms.
  Substitution b;
  EXPECT_TRUE(unify_modulo(n, V("y"), C("g", {C("f", {L("a")})}), b, true));
  EXPECT_EQ(b.at("y"), C("g", {L("c")}));
}

TEST(Normalize, RightSidesDoNotChaseSubjectVariables) {
  // Rule and subject share variable names: each rule variable stands for
  // the subterm it matched.
  Normalizer same{{R(C("f", {V("a")}), C("g", {V("a")}))}};
  EXPECT_EQ(same.normalize(C("f", {V("a")})), C("g", {V("a")}));
  Normalizer swap{{R(C("f", {V("a"), V("b")}), C("h", {V("b"), V("a")}))}};
  // f(b, a) matches with rule a bound to b and rule b bound to a, so h(b, a) gives h(a, b); the
  // substitution is applied once and is not chased further.
  EXPECT_EQ(swap.normalize(C("f", {V("b"), V("a")})), C("h", {V("a"), V("b")}));
  Normalizer chain{{R(C("f", {V("a"), V("b")}), C("k", {V("a")}))}};
  EXPECT_EQ(chain.normalize(C("f", {V("b"), L("c")})), C("k", {V("b")}));
}

TEST(Normalize, RuleSetsThatNeverSettleStillEnd) {
  // Commutative swapping, an a and b cycle, identity, and two rules that grow terms forever: the
  // loop below only needs every call to return, so its results are thrown away.
  std::vector<std::vector<RewriteRule>> sets = {
      {R(C("f", {V("x"), V("y")}), C("f", {V("y"), V("x")}))},
      {R(L("a"), L("b")), R(L("b"), L("a"))},
      {R(V("x"), V("x"))},
      {R(C("f", {V("x")}), C("f", {C("g", {V("x")})}))},
      {R(V("x"), C("s", {V("x")}))},
  };
  for (size_t i = 0; i < sets.size(); ++i) {
    Normalizer n{sets[i]};
    Term out = n.normalize(C("f", {L("a"), L("b")}));
    (void)out;
    Term leaf = n.normalize(L("a"));
    (void)leaf;
    Substitution s;
    (void)unify_modulo(n, L("a"), L("b"), s, true);
  }
  Normalizer cyc{{R(L("a"), L("b")), R(L("b"), L("a"))}};
  Term r = cyc.normalize(L("a"));
  // Which of a or b the cycle stops on is left open, so either one is accepted.
  EXPECT_TRUE(r == L("a") || r == L("b"));
}

// Builds a numeral as n nested s constructors around z; num(2) is s(s(z)).
Term num(int n) {
  Term t = C("z");
  for (int i = 0; i < n; ++i) t = C("s", {t});
  return t;
}

// A terminating rule set whose normal form takes some ten thousand
// rewrites: only rule sets that never settle may be cut short.
TEST(Normalize, TerminatingRuleSetsReachTheirNormalForm) {
  Normalizer peano{{
      {C("add", {C("z"), V("y")}), V("y")},
      {C("add", {C("s", {V("x")}), V("y")}), C("s", {C("add", {V("x"), V("y")})})},
      {C("mul", {C("z"), V("y")}), C("z")},
      {C("mul", {C("s", {V("x")}), V("y")}), C("add", {V("y"), C("mul", {V("x"), V("y")})})},
  }};
  // mul(s x, y) unfolds to add(y, mul(x, y)), and each add moves one s outward per rewrite, so the
  // result is 10000 nested s around z.
  EXPECT_EQ(peano.normalize(C("mul", {num(100), num(100)})), num(10000));
}

TEST(Normalize, DeepChains) {
  // The chain is 100000 f constructors deep: unwrap strips every f, rename turns each f into h,
  // none matches nothing and returns t unchanged, and t unifies with h once it is normalized under
  // rename.
  constexpr int kDepth = 100000;
  Term t = L("a");
  for (int i = 0; i < kDepth; ++i) t = C("f", {std::move(t)});
  Term g = C("g", {t});
  Normalizer unwrap{{R(C("f", {V("x")}), V("x"))}};
  EXPECT_EQ(unwrap.normalize(g), C("g", {L("a")}));
  Normalizer rename{{R(C("f", {V("x")}), C("h", {V("x")}))}};
  Term h = L("a");
  for (int i = 0; i < kDepth; ++i) h = C("h", {std::move(h)});
  EXPECT_EQ(rename.normalize(t), h);
  Normalizer none{{R(L("zz"), L("y"))}};
  EXPECT_EQ(none.normalize(t), t);
  Substitution s;
  EXPECT_TRUE(unify_modulo(rename, t, h, s, true));
}

}  // namespace
}  // namespace tavrel::typing::normalize
