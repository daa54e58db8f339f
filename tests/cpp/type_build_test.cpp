/*
 * Tests how TyExpr::build turns a parsed TypeExpr into a TyExpr tree. A single atom becomes a leaf
 * even when the grammar cannot be widened. Longer patterns are skeletonized into placeholder text
 * and read through the copy that syntax::augment makes. That copy lets terminals also accept
 * holes, and it is refused when a terminal already matches hole-shaped text; every non-atom build
 * and Term::parse then fails with that same error. TyExpr::to_term is checked for its accepted
 * forms, the forms it refuses and a 200000-deep tree.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "engine/grammar/spg.h"
#include "regex/to_pattern.h"
#include "typing/syntax.h"
#include "typing/term.h"
#include "typing/types.h"

using tavrel::engine::grammar::SPG;
using tavrel::engine::grammar::Symbol;
using tavrel::regex::Regex;
using tavrel::typing::pattern::Pattern;
using tavrel::typing::term::Term;
using tavrel::typing::types::Atom;
using tavrel::typing::types::TyExpr;
using tavrel::typing::types::TypeExpr;
namespace syntax = tavrel::typing::syntax;

namespace {

// Dereferences the parse result unchecked, so every text passed here must be a valid type pattern.
TypeExpr ty(std::string_view text) { return *TypeExpr::parse(text); }

// Ty reads arrows over 'int'. E's production named app binds f and a, and its 'x' terminal carries
// the binding v that AugmentedCopy looks for.
SPG typed_grammar() {
  auto g = SPG::load(
      "Ty* ::= Ty '->' Ty | 'int'\n"
      "E(app) ::= E[f] E[a] | 'x'[v]\n"
      "\n"
      "Γ ⊢ f : ?a, Γ ⊢ a : ?b\n"
      "--- (app)\n"
      "?b\n");
  EXPECT_TRUE(g.ok()) << (g.ok() ? "" : g.error());
  return *g;
}

TEST(TypeBuild, SingleAtomsWithoutTheGrammar) {
  SPG g = typed_grammar();
  // "int" is a binding here only so that typeof(int) yields a Ref. The quoted ' int ' still comes
  // out as raw "int", without its inner blanks.
  const std::unordered_set<std::string> bindings{"e", "int"};
  const std::pair<std::string, TyExpr> cases[] = {
      {"", TyExpr::top()},
      {"?a", TyExpr::var("a")},
      {"' int '", TyExpr::raw("int")},
      {"Γ(x)", TyExpr::ctx("x")},
      {"Any", TyExpr::top()},
      {"None", TyExpr::empty()},
      {"e", TyExpr::ref("e")},
      {"typeof(int)", TyExpr::ref("int")},
  };
  for (const auto& [text, want] : cases) {
    auto t = TyExpr::build(g, ty(text), bindings);
    ASSERT_TRUE(t.ok()) << text << ": " << t.error();
    EXPECT_EQ(*t, want) << text;
  }
  // A TypeExpr with no atoms at all builds to ⊤, the same as the blank pattern.
  EXPECT_EQ(*TyExpr::build(g, TypeExpr{}, {}), TyExpr::top());
}

TEST(TypeBuild, OtherTypesGoThroughTheGrammar) {
  SPG g = typed_grammar();
  const std::tuple<std::string, std::unordered_set<std::string>, TyExpr> cases[] = {
      {"?a -> ?b", {}, TyExpr::app("Ty", {TyExpr::var("a"), TyExpr::var("b")})},
      {"inst(f)", {"f"}, TyExpr::inst("f")},  // a lone inst is a one-placeholder skeleton
      {"int", {}, TyExpr::raw("int")},        // a bare name that is no binding is object text
      {"e -> int", {"e"}, TyExpr::app("Ty", {TyExpr::ref("e"), TyExpr::raw("int")})},
  };
  for (const auto& [text, bindings, want] : cases) {
    auto t = TyExpr::build(g, ty(text), bindings);
    ASSERT_TRUE(t.ok()) << text << ": " << t.error();
    EXPECT_EQ(*t, want) << text << " gave " << t->to_string();
  }
  // "e" is no binding here, so it goes to the grammar, which has no production that reads it. By
  // contrast, "int" above is read as object text.
  auto t = TyExpr::build(g, ty("e"), {"other"});
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error(), "type pattern 'e' has no complete parse");
}

TEST(TypeBuild, Skeletons) {
  // Placeholders are named by the index of their atom: ?a is atom 0, " -> " is atom 1 and ?b is
  // atom 2, which gives ?_m0 and ?_m2.
  auto [skel, map] = syntax::skeletonize(ty("?a -> ?b").atoms, {});
  EXPECT_EQ(skel, "?_m0 -> ?_m2");
  EXPECT_EQ(map, (syntax::PlaceholderMap{{"?_m0", TyExpr::var("a")}, {"?_m2", TyExpr::var("b")}}));

  // Only refs in the binding set become placeholders, so f is pasted as its text. The quoted 'x y'
  // is pasted without quotes.
  auto [skel2, map2] = syntax::skeletonize(ty("List e f 'x y' Γ(c) inst(d) ⊤").atoms, {"e"});
  // Atoms: List, " ", e, " ", f, " ", 'x y', " ", Γ(c), " ", inst(d), " ⊤".
  EXPECT_EQ(skel2, "List ?_m2 f x y ?_m8 ?_m10 ⊤");
  EXPECT_EQ(map2, (syntax::PlaceholderMap{
                      {"?_m2", TyExpr::ref("e")}, {"?_m8", TyExpr::ctx("c")}, {"?_m10", TyExpr::inst("d")}}));

  // ⊤ and ∅ always become placeholders. The Ref e, with no bindings, is pasted as "e".
  std::vector<Atom> forms{{Atom::Kind::Top, ""}, {Atom::Kind::Empty, ""}, {Atom::Kind::Ref, "e"}};
  auto [skel3, map3] = syntax::skeletonize(forms, {});
  EXPECT_EQ(skel3, "?_m0?_m1e");  // nothing between the pieces
  EXPECT_EQ(map3, (syntax::PlaceholderMap{{"?_m0", TyExpr::top()}, {"?_m1", TyExpr::empty()}}));
}

TEST(TypeBuild, AugmentedCopy) {
  SPG g = typed_grammar();
  g.nt_rules.emplace("Ty", "undefined");  // names no rule: stays
  // The augmented copy drops typing rules and rewrites, but keeps nonterminals, start, ty and the
  // tokenizer's specials.
  auto a = syntax::augment(g);
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_TRUE(a->rules.empty());
  EXPECT_TRUE(a->rewrites.empty());
  EXPECT_EQ(a->nt_rules, (std::unordered_map<std::string, std::string>{{"Ty", "undefined"}}));
  EXPECT_EQ(a->nonterminals, g.nonterminals);
  EXPECT_EQ(a->start, g.start);
  EXPECT_EQ(a->ty, g.ty);
  ASSERT_TRUE(a->tokenizer);
  EXPECT_EQ(a->tokenizer->specials(), g.tokenizer->specials());
  // Terminals accept the hole syntax besides their own words; bindings stay.
  const Symbol& x = a->productions.at("E")[1].rhs[0];
  ASSERT_TRUE(x.is_terminal());
  EXPECT_EQ(x.binding, std::optional<std::string>("v"));
  ASSERT_TRUE(x.regex.is(tavrel::regex::Kind::Union));
  EXPECT_EQ(x.regex.left(), Regex::literal("x"));
  const Regex& hole = x.regex.right();
  // A hole is '?' followed by one or more letters, digits or underscores. So ?a and ?_m0 are holes
  // and a lone '?' is not.
  Regex u = Regex::union_many({Regex::range('A', 'Z'), Regex::range('a', 'z'), Regex::range('0', '9'), Regex::chr('_')});
  EXPECT_EQ(hole, Regex::cat(Regex::chr('?'), Regex::cat(u, Regex::star(u))));
  // Nonterminal symbols are untouched; the binding paths are rebuilt.
  EXPECT_EQ(a->productions.at("E")[0], g.productions.at("E")[0]);
  ASSERT_TRUE(a->bindings);
  EXPECT_TRUE(a->bindings->entries().empty());  // no rule-bound nonterminal left
  // The original is unchanged.
  EXPECT_EQ(g.productions.at("E")[1].rhs[0].regex, Regex::literal("x"));
}

TEST(TypeBuild, TerminalsOverlappingHoles) {
  auto g = SPG::load("E(r) ::= E[a] /\\?[a-z]+/ | 'x'[v]\n\n--- (r)\n?t\n");
  ASSERT_TRUE(g.ok()) << g.error();
  const Symbol& hole_like = g->productions.at("E")[0].rhs[1];
  const std::string want =
      "grammar terminal /" + tavrel::regex::ops::to_pattern(hole_like.regex) + "/ overlaps the hole syntax '?…'";
  // to_pattern prints the + of [a-z]+ as the class followed by its starred copy.
  EXPECT_EQ(want, "grammar terminal /\\?[a-z][a-z]*/ overlaps the hole syntax '?…'");
  EXPECT_EQ(syntax::augment(*g).error(), want);
  // Single atoms never need the widened grammar; everything else fails bare.
  EXPECT_TRUE(TyExpr::build(*g, ty("?a"), {"a"}).ok());
  EXPECT_TRUE(TyExpr::build(*g, ty("a"), {"a"}).ok());
  EXPECT_EQ(TyExpr::build(*g, ty("?a -> ?b"), {"a"}).error(), want);
  EXPECT_EQ(TyExpr::build(*g, ty("inst(a)"), {"a"}).error(), want);
  EXPECT_EQ(Term::parse(*g, "?a").error(), want);
  // A terminal that only contains "?" as part of longer words does not overlap.
  auto plain = SPG::load("E ::= /\\?/ | /a\\?b/ | /\\?-/\n");
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_TRUE(syntax::augment(*plain).ok());
}

TEST(TypeBuild, ToTerm) {
  // The raw text " 'int' " turns into the leaf raw "int", with blanks and quotes stripped. Each
  // app becomes a constructor and each var a term variable.
  TyExpr t = TyExpr::app("Ty", {TyExpr::raw(" 'int' "), TyExpr::app("L", {TyExpr::var("a")})});
  auto term = t.to_term();
  ASSERT_TRUE(term.ok()) << term.error();
  EXPECT_EQ(*term, Term::con("Ty", {Term::leaf(Pattern::raw("int")), Term::con("L", {Term::var("a")})}));

  // The error names the first refused node met left to right, depth first. In f(?a, x, ⊤) that is
  // the reference x, ahead of ⊤; in f(g(⊤), ∅) it is the ⊤ nested inside g, ahead of ∅.
  const std::pair<TyExpr, std::string> failures[] = {
      {TyExpr::app("f", {TyExpr::var("a"), TyExpr::ref("x"), TyExpr::top()}), "rewrite cannot reference a binding 'x'"},
      {TyExpr::ctx("x"), "rewrite cannot look up a context 'Γ(x)'"},
      {TyExpr::inst("x"), "rewrite cannot instantiate a context 'inst(x)'"},
      {TyExpr::app("f", {TyExpr::app("g", {TyExpr::top()}), TyExpr::empty()}), "rewrite cannot use ⊤"},
      {TyExpr::empty(), "rewrite cannot use ∅"},
  };
  for (const auto& [tree, want] : failures) {
    auto r = tree.to_term();
    ASSERT_FALSE(r.ok()) << tree.to_string();
    EXPECT_EQ(r.error(), want);
  }
}

TEST(TypeBuild, ToTermOfADeepTree) {
  TyExpr deep = TyExpr::var("x");
  // Nesting by move keeps construction linear. to_term then has to get through 200000 levels, and
  // only the top constructor is checked.
  for (int k = 0; k < 200000; ++k) {
    std::vector<TyExpr> args;  // an initializer list would copy the subtree
    args.push_back(std::move(deep));
    deep = TyExpr::app("f", std::move(args));
  }
  auto term = deep.to_term();
  ASSERT_TRUE(term.ok());
  EXPECT_TRUE(term->is_con());
}

TEST(TypeBuild, TermTextThroughTheGrammar) {
  SPG g = typed_grammar();
  // Term::parse reads the text through the widened grammar: the arrow becomes Ty, int becomes a
  // raw leaf and ?a becomes a term variable.
  auto t = Term::parse(g, "int -> ?a");
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_EQ(*t, Term::con("Ty", {Term::leaf(Pattern::raw("int")), Term::var("a")}));
  EXPECT_EQ(*Term::parse(g, " int "), Term::leaf(Pattern::raw("int")));
  EXPECT_EQ(*Term::parse(g, "?a"), Term::var("a"));
  // A question mark before a blank is plain text, which the grammar cannot read.
  EXPECT_EQ(Term::parse(g, "? x").error(), "type '? x' has no complete parse");
}

}  // namespace
