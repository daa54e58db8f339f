// Reading type text through the grammar: the unique reading over the start
// candidates, placeholder lookup and tree building on real forests, deep
// texts, rewrite pairs and the runtimes that type parsing builds.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "engine/grammar/spg.h"
#include "engine/synth/synthesizer.h"
#include "grammar_fixture.h"
#include "parse_fixture.h"
#include "semantics/runtime.h"
#include "typing/loader.h"
#include "typing/normalize.h"
#include "typing/syntax.h"
#include "typing/term.h"
#include "typing/types.h"

namespace {

using tavrel::engine::grammar::SPG;
using tavrel::typing::pattern::Pattern;
using tavrel::typing::term::Term;
using tavrel::typing::types::TyExpr;
using tavrel::typing::types::TypeExpr;
namespace syntax = tavrel::typing::syntax;
namespace normalize = tavrel::typing::normalize;

using tavrel::testing::must_load;

Term leaf(const char* text) { return Term::leaf(Pattern::raw(text)); }

// Arrows and parentheses, unambiguous: B '->' Ty is right-nested.
const char* kArrows = "Ty* ::= B '->' Ty | B\nB ::= 'int' | 'bool' | 'List' B | 'Map' B B | '(' Ty ')'\n";

TEST(TypeSyntax, TermTextRoundTrips) {
  SPG g = must_load("Ty* ::= Ty '->' Ty | 'int'\n");
  const std::pair<std::string, Term> cases[] = {
      {"int -> ?a", Term::con("Ty", {leaf("int"), Term::var("a")})},
      {"?a -> ?a", Term::con("Ty", {Term::var("a"), Term::var("a")})},
      {"?a->?b", Term::con("Ty", {Term::var("a"), Term::var("b")})},
      {"?é_1", Term::var("é_1")},  // names run over Unicode alphanumerics
  };
  for (const auto& [text, want] : cases) {
    auto t = Term::parse(g, text);
    ASSERT_TRUE(t.ok()) << text << ": " << t.error();
    EXPECT_EQ(*t, want) << text;
  }
  EXPECT_EQ(syntax::render(g, *Term::parse(g, "int -> ?a")), "int -> ?a");
  // A question mark that starts no name is text the grammar must read.
  for (std::string text : {"int -> ?", "? -> int", "?"}) {
    EXPECT_EQ(Term::parse(g, text).error(), "type '" + text + "' has no complete parse");
  }
}

TEST(TypeSyntax, TransparentNodesAndLabels) {
  SPG g = must_load(kArrows);
  // Alternatives with one nonterminal and no bound terminal are transparent:
  // parentheses, the B layer and 'List' B.
  const std::pair<std::string, Term> cases[] = {
      {"((?a))", Term::var("a")},
      {"(int)", leaf("int")},
      {"int -> (bool -> ?r)", Term::con("Ty", {leaf("int"), Term::con("Ty", {leaf("bool"), Term::var("r")})})},
      {"(int -> bool) -> int", Term::con("Ty", {Term::con("Ty", {leaf("int"), leaf("bool")}), leaf("int")})},
      {"List int", leaf("int")},
  };
  for (const auto& [text, want] : cases) {
    auto t = Term::parse(g, text);
    ASSERT_TRUE(t.ok()) << text << ": " << t.error();
    EXPECT_EQ(*t, want) << text;
  }
  // A bound terminal keeps the alternative opaque: App with the node child.
  SPG bound = must_load("Ty* ::= 'List'[l] Ty | 'int'\n");
  EXPECT_EQ(*Term::parse(bound, "List List ?a"), Term::con("Ty", {Term::con("Ty", {Term::var("a")})}));
}

TEST(TypeSyntax, StartCandidates) {
  // No ty: every nonterminal is tried. Different readings are ambiguous;
  // equal ones are one reading.
  SPG two = must_load("A ::= B B\nB ::= 'y'\nC ::= D D\nD ::= 'y'\n");
  EXPECT_EQ(Term::parse(two, "y  y ").error(), "type 'y  y ' is ambiguous");
  EXPECT_EQ(*Term::parse(two, "y"), leaf("y"));  // B and D both give the leaf y
  SPG same = must_load("A ::= B 'x'\nB ::= 'y'\nC ::= D 'x'\nD ::= 'y'\n");
  EXPECT_EQ(*Term::parse(same, "y x"), leaf("y"));  // A and C are transparent
  // With ty set only it is tried, though another nonterminal reads the text.
  EXPECT_EQ(Term::parse(must_load("Ty* ::= 'int'\nB ::= 'bool'\n"), "bool").error(), "type 'bool' has no complete parse");
  EXPECT_EQ(*Term::parse(must_load("Ty ::= 'int'\nB ::= 'bool'\n"), "bool"), leaf("bool"));
}

TEST(TypeSyntax, EveryPlaceholderMustBeAWholeNode) {
  // Both tokens are terminals of one alternative: no node's text is the
  // placeholder alone, so the complete parse is no reading.
  SPG g = must_load("T ::= 'a' 'b'\n");
  EXPECT_EQ(Term::parse(g, "?x b").error(), "type '?x b' has no complete parse");
  EXPECT_EQ(*Term::parse(g, "a b"), leaf("a b"));
  // A lone inst needs some start candidate that reads one terminal token.
  auto no_token = TyExpr::build(g, *TypeExpr::parse("inst(x)"), {});
  EXPECT_EQ(no_token.error(), "type pattern 'inst(x)' has no complete parse");
  auto one_token = TyExpr::build(must_load("T ::= 'a'\n"), *TypeExpr::parse("inst(x)"), {});
  EXPECT_EQ(*one_token, TyExpr::inst("x"));
}

TEST(TypeSyntax, RuleTypesKeepTheirAtoms) {
  SPG g = must_load(kArrows);
  const std::unordered_set<std::string> bindings{"t"};
  const std::pair<std::string, TyExpr> cases[] = {
      {"t -> Γ(x)", TyExpr::app("Ty", {TyExpr::ref("t"), TyExpr::ctx("x")})},
      {"List inst(f) -> (typeof(t))", TyExpr::app("Ty", {TyExpr::inst("f"), TyExpr::ref("t")})},
      {"(?a) -> u", TyExpr::app("Ty", {TyExpr::var("a"), TyExpr::raw("u")})},  // u: no binding, no type
  };
  for (const auto& [text, want] : cases) {
    auto t = TyExpr::build(g, *TypeExpr::parse(text), bindings);
    if (text == "(?a) -> u") {
      EXPECT_EQ(t.error(), "type pattern '(?a) -> u' has no complete parse");
      continue;
    }
    ASSERT_TRUE(t.ok()) << text << ": " << t.error();
    EXPECT_EQ(*t, want) << text << " gave " << t->to_string();
  }
  // Top and empty atoms (only made by hand inside longer types) are holes too.
  using Atom = tavrel::typing::types::Atom;
  TypeExpr by_hand{{{Atom::Kind::Top, ""}, {Atom::Kind::Raw, " -> "}, {Atom::Kind::Empty, ""}}};
  EXPECT_EQ(*TyExpr::build(g, by_hand, {}), TyExpr::app("Ty", {TyExpr::top(), TyExpr::empty()}));
}

TEST(TypeSyntax, DeepTexts) {
  SPG g = must_load(kArrows);
  const int n = 10000;
  std::string parens = std::string(n, '(') + "?a" + std::string(n, ')');
  auto t = Term::parse(g, parens);
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_EQ(*t, Term::var("a"));
  // Nested arrows: a term as deep as the text.
  std::string nested;
  for (int i = 0; i < n; ++i) nested += "(int -> ";
  nested += "?z" + std::string(n, ')');
  auto deep = Term::parse(g, nested);
  ASSERT_TRUE(deep.ok()) << deep.error();
  const Term* at = &*deep;
  int depth = 0;
  while (at->is_con()) {
    ASSERT_EQ(at->children().size(), 2u);
    at = &at->children()[1];
    ++depth;
  }
  EXPECT_EQ(depth, n);
  EXPECT_EQ(*at, Term::var("z"));
  // The same depth of unreadable text fails without a crash.
  EXPECT_EQ(Term::parse(g, std::string(n, '(')).error(), "type '" + std::string(n, '(') + "' has no complete parse");
}

TEST(TypeSyntax, ForestViews) {
  // collect_placeholders and from_node on a forest of their own.
  SPG g = *syntax::augment(must_load(kArrows));
  g.start = "Ty";
  syntax::PlaceholderMap map{{"?_m0", TyExpr::var("a")}, {"?_m1", TyExpr::ctx("c")}};
  g.tokenizer->add_special("?_m0");
  g.tokenizer->add_special("?_m1");
  tavrel::engine::synth::Synthesizer s(g, "(?_m0 -> int) -> ?_m1");
  auto forest = s.parse_with({});
  ASSERT_TRUE(forest.ok()) << forest.error();
  // The one complete root (the others are partial readings at the end).
  std::vector<size_t> complete;
  for (size_t r : forest->roots)
    if (tavrel::engine::structure::ast::node_has_complete_alt(forest->arena, r)) complete.push_back(r);
  ASSERT_EQ(complete.size(), 1u);
  auto root = forest->node(complete[0]);
  std::unordered_set<std::string> found;
  syntax::collect_placeholders(root, map, found);
  EXPECT_EQ(found, (std::unordered_set<std::string>{"?_m0", "?_m1"}));
  EXPECT_EQ(syntax::from_node(root, map),
            TyExpr::app("Ty", {TyExpr::app("Ty", {TyExpr::var("a"), TyExpr::raw("int")}), TyExpr::ctx("c")}));
  // Without the map nothing is a placeholder: the holes are raw text.
  found.clear();
  syntax::collect_placeholders(root, {}, found);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(syntax::from_node(root, {}),
            TyExpr::app("Ty", {TyExpr::app("Ty", {TyExpr::raw("?_m0"), TyExpr::raw("int")}), TyExpr::raw("?_m1")}));
}

TEST(TypeSyntax, RewriteRulesFromTheGrammar) {
  SPG g = must_load(kArrows);
  g.rewrites = {{"Map ?a ?b", "?a -> ?b"}, {"no parse", "int"}, {"bool", "int"}, {"List ?a", "?a"}};
  auto rules = normalize::rewrite_rules_from_grammar(g);
  ASSERT_EQ(rules.size(), 3u);  // the unreadable pair is left out; order stays
  EXPECT_EQ(rules[0].lhs, Term::con("B", {Term::var("a"), Term::var("b")}));
  EXPECT_EQ(rules[0].rhs, Term::con("Ty", {Term::var("a"), Term::var("b")}));
  EXPECT_EQ(rules[1], (normalize::RewriteRule{leaf("bool"), leaf("int")}));
  EXPECT_EQ(rules[2].lhs, Term::var("a"));  // 'List' B is transparent
  rules.pop_back();
  g.rewrites.pop_back();
  auto n = normalize::normalizer_from_grammar(g);
  EXPECT_EQ(n.normalize(*Term::parse(g, "Map bool (bool)")), *Term::parse(g, "int -> int"));
  // The runtime of a typed grammar holds the same rules.
  tavrel::semantics::runtime::TypingRuntime rt{g};
  EXPECT_EQ(rt.normalizer->rules, rules);
}

TEST(TypeSyntax, RuleCheckAndTypeTreesWithTheGrammarsNotation) {
  const std::string lam =
      std::string(kArrows) +
      "Expr(lam) ::= 'fun' Id[x] ':' Ty[t] '=>' Expr[e] | App\n"
      "App(app) ::= Atom[f] Atom[a]\n"
      "Atom(var) ::= Id[name]\n"
      "Id ::= /[a-z]+/\n"
      "\n"
      "Γ[x:t] ⊢ e : ?r\n"
      "--- (lam)\n"
      "t -> ?r\n"
      "\n"
      "Γ ⊢ f : ?a -> ?b, Γ ⊢ a : ?a\n"
      "--- (app)\n"
      "?b\n"
      "\n"
      "name ∈ Γ\n"
      "--- (var)\n"
      "Γ(name)\n"
      "\n"
      "List ?a ⇝ ?a -> ?a\n";
  SPG g = must_load(lam);
  auto trees = tavrel::typing::loader::type_trees(g);
  EXPECT_EQ(trees.at(*TypeExpr::parse("t -> ?r")), TyExpr::app("Ty", {TyExpr::ref("t"), TyExpr::var("r")}));
  EXPECT_EQ(trees.at(*TypeExpr::parse("?a -> ?b")), TyExpr::app("Ty", {TyExpr::var("a"), TyExpr::var("b")}));
  EXPECT_EQ(trees.size(), 7u);  // t, ?r, t -> ?r, ?a -> ?b, ?a, ?b, Γ(name)
  EXPECT_EQ(trees.at(*TypeExpr::parse("t")), TyExpr::ref("t"));
  // A rule type the grammar cannot read aborts the load, named by rule.
  std::string bad = lam;
  bad.replace(bad.find("t -> ?r"), 7, "t => ?r");
  EXPECT_EQ(SPG::load(bad).error(), "rule 'lam': type pattern 't => ?r' has no complete parse");
}

// Type parsing makes a tokenizer only to register placeholders: over a
// grammar without one, a text with no ?-variables cannot be read at all,
// while a text with one can.
TEST(TypeSyntax, TextOverAGrammarWithoutTokenizer) {
  auto g = tavrel::testing::GrammarBuilder().named("w", tavrel::testing::word_re()).alt("T", {"%w"}).build();
  g.tokenizer.reset();
  EXPECT_EQ(Term::parse(g, "int").error(), "type 'int' has no complete parse");
  EXPECT_EQ(*Term::parse(g, "?a"), Term::var("a"));
  EXPECT_FALSE(g.tokenizer);
}

TEST(TypeSyntax, GrammarsWithoutTerminalsDoNotNest) {
  // Nothing overlaps the holes, so the type-parsing runtimes would read the
  // rewrite pairs again and again; they read them once.
  SPG g;
  g.add_production("T", tavrel::engine::grammar::Production{{}});
  g.start = "T";
  g.rewrites = {{" ", "  "}, {"?a", "?a"}};
  auto rules = normalize::rewrite_rules_from_grammar(g);
  ASSERT_EQ(rules.size(), 1u);  // the empty text reads as the empty word; ?a reads nowhere
  EXPECT_EQ(rules[0].lhs, leaf(""));
  tavrel::semantics::runtime::TypingRuntime rt{g};
  EXPECT_EQ(rt.normalizer->rules, rules);
  tavrel::engine::synth::Synthesizer s(g, "");
  EXPECT_TRUE(s.parse_with({}).ok());
}

}  // namespace
