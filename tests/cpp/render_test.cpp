/*
 * Checks how render prints a term against a small grammar. A constructor whose label is a
 * nonterminal follows that nonterminal's first alternative with as many nonterminal children as
 * the term has. Any other constructor prints in call form, a variable prints as '?' plus its name
 * without the '#' suffix, and an empty-pattern leaf prints as ε. A 100000-deep term checks that
 * rendering completes and gives the expected text at that depth.
 */
#include <gtest/gtest.h>

#include "engine/grammar/spg.h"
#include "typing/syntax.h"
#include "typing/term.h"

using tavrel::engine::grammar::SPG;
using tavrel::typing::pattern::Pattern;
using tavrel::typing::syntax::render;
using tavrel::typing::term::Term;

namespace {

SPG grammar() {
  auto g = SPG::load("Ty ::= Ty '->' Ty | 'int' | '(' Ty ')'\nE ::= 'x'");
  EXPECT_TRUE(g.ok()) << g.error();
  return std::move(g).value();
}

Term leaf(const char* text) { return Term::leaf(Pattern::raw(text)); }

}  // namespace

TEST(Render, FollowsTheFirstAlternativeOfTheRightArity) {
  SPG g = grammar();
  EXPECT_EQ(render(g, Term::con("Ty", {leaf("int"), Term::var("a")})), "int -> ?a");
  // One nonterminal child: the parenthesised alternative; its literal prints
  // without the escape that its pattern text carries.
  EXPECT_EQ(render(g, Term::con("Ty", {Term::var("b#3")})), "( ?b )");
  EXPECT_EQ(render(g, Term::con("Ty", {})), "int");
}

TEST(Render, FallsBackToCallForm) {
  SPG g = grammar();
  EXPECT_EQ(render(g, Term::con("f", {Term::var("x"), leaf("int")})), "f(?x, int)");
  EXPECT_EQ(render(g, Term::con("f", {})), "f()");
  // A label with productions but no alternative of that arity.
  EXPECT_EQ(render(g, Term::con("E", {leaf("a")})), "E(a)");
  EXPECT_EQ(render(g, Term::var("a#3")), "?a");
  EXPECT_EQ(render(g, leaf("''")), "ε");
}

TEST(Render, DeepTermsDoNotRecurse) {
  SPG g = grammar();
  Term t = leaf("int");
  for (int i = 0; i < 100000; ++i) t = Term::con("Ty", {t});
  std::string out = render(g, t);
  // Each of the 100000 wrappings picks the one-child alternative and adds "( " before and " )"
  // after, 4 bytes, around the 3 bytes of int.
  EXPECT_EQ(out.size(), 100000u * 4 + 3);
  EXPECT_EQ(out.substr(0, 6), "( ( ( ");
}
