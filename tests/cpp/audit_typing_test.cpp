// Cross-checks of the typing core against its contract, case by case:
// rewriting that settles late, and the finer points of rule text, listings
// and the instruction semantics that the area tests leave out.
#include <gtest/gtest.h>

#include "typing/normalize.h"

namespace tavrel::typing {
namespace {

using term::Term;

Term V(std::string n) { return Term::var(std::move(n)); }
Term C(std::string l, std::vector<Term> k = {}) { return Term::con(std::move(l), std::move(k)); }
Term num(int n) {
  Term t = C("z");
  for (int i = 0; i < n; ++i) t = C("s", {t});
  return t;
}

// A terminating rule set whose normal form takes some ten thousand
// rewrites: only rule sets that never settle may be cut short.
TEST(AuditNormalize, TerminatingRuleSetsReachTheirNormalForm) {
  normalize::Normalizer peano{{
      {C("add", {C("z"), V("y")}), V("y")},
      {C("add", {C("s", {V("x")}), V("y")}), C("s", {C("add", {V("x"), V("y")})})},
      {C("mul", {C("z"), V("y")}), C("z")},
      {C("mul", {C("s", {V("x")}), V("y")}), C("add", {V("y"), C("mul", {V("x"), V("y")})})},
  }};
  EXPECT_EQ(peano.normalize(C("mul", {num(100), num(100)})), num(10000));
}

}  // namespace
}  // namespace tavrel::typing
