/*
 * Exercises the rules section. load reads text blocks into rewrite pairs and named typing rules,
 * and save writes the rules back in name order with a dashed line between premises and conclusion.
 * check verifies that each type and rewrite side parses under the grammar and that rewrites keep
 * their variables, and type_trees maps every distinct type expression of the rules to its tree.
 * SPG::load gives the same failures check reports.
 */
#include <gtest/gtest.h>

#include "engine/grammar/spg.h"
#include "grammar_fixture.h"
#include "rule_fixture.h"
#include "typing/loader.h"
#include "typing/term.h"

using tavrel::engine::grammar::SPG;
using tavrel::typing::rule::TypingRule;
using tavrel::typing::types::TyExpr;
using tavrel::typing::types::TypeExpr;
namespace loader = tavrel::typing::loader;

namespace {

using tavrel::testing::make_rule;

TEST(RulesLoad, BlocksAndRewrites) {
  auto r = loader::load({
      "// only a comment\n   // another",
      "\n  \n",
      "E ::= x\nΓ ⊢ e : ?a\n--- (ignored)\n?a",
      "a ⇝ b\na ~> b\n a ~> b ⇝ c ",
      "Γ ⊢ e : ?a\n// a comment between\n------ (id)\n?a",
      "--- (unit)\nUnit",
      "--- (id)\n?b",  // replaces the earlier 'id'
  });
  ASSERT_TRUE(r.ok()) << r.error();
  // Both arrow spellings make a pair and sides are trimmed; the last text splits at ⇝, so its left
  // side keeps the ~> inside it.
  EXPECT_EQ(r->rewrites, (std::vector<std::pair<std::string, std::string>>{{"a", "b"}, {"a", "b"}, {"a ~> b", "c"}}));
  // Two rules: the block holding a production is not read as a rule, and the later 'id' block
  // replaces the earlier one.
  ASSERT_EQ(r->rules.size(), 2u);
  EXPECT_EQ(r->rules.at("unit"), make_rule("", "Unit", "unit"));
  EXPECT_EQ(r->rules.at("id"), make_rule("", "?b", "id"));
  EXPECT_FALSE(r->rules.count("ignored"));
}

TEST(RulesLoad, Failures) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"a ⇝"}, "malformed rewrite rule: 'a ⇝'"},
      {{"~> b"}, "malformed rewrite rule: '~> b'"},
      {{"a ⇝ b\n  Γ ⊢ e : ?a  "}, "malformed rewrite rule: 'Γ ⊢ e : ?a'"},
      {{"Γ ⊢ e : ?a\n?a (r)"}, "Typing rule has no name"},
      {{"Γ ⊢ e\n--- (r)\n?a"}, "invalid ascription: expected 'term : type', got 'e'"},
      {{"--- (r)\n?"}, "empty hole in '?'"},
      // A failure drops everything loaded before it.
      {{"--- (ok)\n?a", "a ⇝ b", "x ⇝"}, "malformed rewrite rule: 'x ⇝'"},
  };
  for (const auto& [blocks, want] : cases) {
    auto r = loader::load(blocks);
    ASSERT_FALSE(r.ok()) << blocks[0];
    EXPECT_EQ(r.error(), want);
  }
}

TEST(RulesSave, Format) {
  SPG g;
  EXPECT_EQ(loader::save(g), "");
  g.rules.emplace("first", make_rule("Γ ⊢ a : ?x, Γ ⊢ b : ?y", "?x", "first"));
  g.rules.emplace("b15", make_rule("", "?abcdefghijklmn", "b15"));   // 15-byte conclusion
  g.rules.emplace("B16", make_rule("", "?abcdefghijklmno", "B16"));  // 16 bytes
  g.rules.emplace("a0", make_rule("x ∈ G", "Γ(x)", "a0"));
  g.rules.emplace("ext", make_rule("Δ[y:?b] ⊢ e : ?b", "Δ -> Δ[x:?a][y:?b] ⊢ ?b", "ext"));  // written as 28 bytes
  // Rules come out in byte order of their names, uppercase first. The dash run is 20 for the
  // 15-byte conclusion and five more than the conclusion's byte length for the longer ones: 16
  // bytes gives 21, 28 gives 33. The premise line of first is 28 bytes yet still gets 20 dashes.
  // Axioms keep an empty premise line, and save writes Δ and G as Γ and -> as →.
  const std::string want =
      "// --- Rules ---\n"
      "\n"
      "--------------------- (B16)\n"
      "?abcdefghijklmno\n"
      "\n"
      "x ∈ Γ\n"
      "-------------------- (a0)\n"
      "Γ(x)\n"
      "\n"
      "\n"
      "-------------------- (b15)\n"
      "?abcdefghijklmn\n"
      "\n"
      "Γ[y:?b] ⊢ e : ?b\n"
      "--------------------------------- (ext)\n"
      "Γ → Γ[x:?a][y:?b] ⊢ ?b\n"
      "\n"
      "Γ ⊢ a : ?x, Γ ⊢ b : ?y\n"
      "-------------------- (first)\n"
      "?x\n"
      "\n";
  EXPECT_EQ(loader::save(g), want);
  // What save writes loads back to the same rules.
  auto again = loader::load({"Γ ⊢ a : ?x, Γ ⊢ b : ?y\n-------------------- (first)\n?x"});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->rules.at("first"), g.rules.at("first"));
}

using tavrel::testing::must_load;

TEST(RulesCheck, SingleAtomTypesNeedNoParse) {
  // Every type here is a single atom: variable, binding reference, literal,
  // context lookup, top or empty.
  SPG g = must_load(
      "Expr(app) ::= Expr[f] Expr[a] | Var[v]\n"
      "Var(var) ::= 'x'[name]\n"
      "\n"
      "Γ ⊢ f : ?t, Γ ⊢ a : typeof(f), ?t = 'int'\n"
      "------------------- (app)\n"
      "Γ → Γ[v:∅] ⊢ f\n"
      "\n"
      "name ∈ Γ\n"
      "------------------- (var)\n"
      "Γ(name)\n"
      "\n"
      "--- (spare)\n"
      "⊤\n");
  EXPECT_TRUE(loader::check(g).ok());
  loader::TypeTrees trees = loader::type_trees(g);
  auto tree = [&](std::string_view text) -> std::string {
    auto it = trees.find(*TypeExpr::parse(text));
    return it == trees.end() ? "absent" : it->second.to_string();
  };
  EXPECT_EQ(trees.size(), 6u);  // ?t, f (both spellings), 'int', ∅, Γ(name), ⊤
  EXPECT_EQ(tree("?t"), "?t");
  // typeof(f) parses to the same key as bare f, and None, G(name) and Any parse to the keys of ∅,
  // Γ(name) and ⊤.
  EXPECT_EQ(tree("typeof(f)"), "f");
  EXPECT_EQ(tree("f"), "f");
  EXPECT_EQ(tree("'int'"), "'int'");
  EXPECT_EQ(tree("None"), "∅");
  EXPECT_EQ(tree("G(name)"), "Γ(name)");
  EXPECT_EQ(tree("Any"), "⊤");
}

TEST(RulesCheck, TypesInTheGrammarsNotation) {
  const std::string productions = "E(r) ::= 'x'[e]\nTy ::= Ty '->' Ty | 'int'\n";
  // Types the grammar reads pass the check and the load, and get trees.
  for (std::string type : {"?a -> ?b", "int", "inst(e)", "e -> int"}) {
    SPG g = must_load(productions);
    g.rules.emplace("r", make_rule("Γ ⊢ e : ?a, ?a = " + type, "?a", "r"));
    auto st = loader::check(g);
    EXPECT_TRUE(st.ok()) << type << ": " << st.error();
    auto loaded = SPG::load(productions + "\n--- (r)\n" + type + "\n");
    EXPECT_TRUE(loaded.ok()) << type << ": " << loaded.error();
    // Two trees each time: one for ?a and one for the equated type.
    EXPECT_EQ(loader::type_trees(g).size(), 2u) << type;
  }
  const std::pair<std::string, std::string> cases[] = {
      {"?a -> bool", "rule 'r': type pattern '?a -> bool' has no complete parse"},
      {"typeof(e) x", "rule 'r': type pattern 'e x' has no complete parse"},
  };
  for (const auto& [type, want] : cases) {
    SPG g = must_load(productions);
    g.rules.emplace("r", make_rule("Γ ⊢ e : ?a, ?a = " + type, "?a", "r"));
    auto st = loader::check(g);
    ASSERT_FALSE(st.ok()) << type;
    EXPECT_EQ(st.error(), want);
    // The same failure aborts a load.
    auto loaded = SPG::load(productions + "\n--- (r)\n" + type + "\n");
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), want);
    // type_trees skips what does not build and keeps the rest.
    auto trees = loader::type_trees(g);
    // Only ?a remains, shared by the premise and the conclusion.
    EXPECT_EQ(trees.size(), 1u);
    EXPECT_TRUE(trees.count(*TypeExpr::parse("?a")));
  }
}

TEST(RulesCheck, OverlapWithHolesIsReportedPerRule) {
  auto loaded = SPG::load("E(r) ::= /\\?[a-z]/[e]\n\nΓ ⊢ e : ?a\n--- (r)\n?a -> ?a\n");
  ASSERT_FALSE(loaded.ok());
  // Inside a rule the overlap error names the rule; the terminal's regex matches hole text such as
  // ?a.
  EXPECT_EQ(loaded.error(), "rule 'r': grammar terminal /\\?[a-z]/ overlaps the hole syntax '?…'");
  // Rewrite sides carry the text bare.
  loaded = SPG::load("E ::= /\\?[a-z]/\n\n?a ⇝ ?a\n");
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "grammar terminal /\\?[a-z]/ overlaps the hole syntax '?…'");
}

TEST(RulesCheck, RewriteSides) {
  auto loaded = SPG::load("E ::= 'x'\n\nList ?a ⇝ ?b\n");
  ASSERT_FALSE(loaded.ok());
  // This grammar has no List terminal, so the rewrite side fails to parse, and the message carries
  // no rule name.
  EXPECT_EQ(loaded.error(), "type 'List ?a' has no complete parse");
  SPG plain = must_load("E ::= 'x'\n");
  plain.rewrites = {{" ?a ", "?b"}};
  // ?b appears only on the right side; the message quotes the stored left side untrimmed.
  EXPECT_EQ(loader::check(plain).error(), "rewrite ' ?a  ⇝ ?b' invents a variable");
  plain.rewrites = {{"?a", "x"}, {"x", "?b b"}};
  // The first pair drops ?a and passes; for the second, the parse failure is what is reported,
  // though its ?b is also new.
  EXPECT_EQ(loader::check(plain).error(), "type '?b b' has no complete parse");

  const std::string list = "Ty ::= 'List' Ty | Ty '->' Ty | 'int'\n\n";
  // Repeating ?a on the right or growing int into List int is accepted, while the new ?b below is
  // refused.
  EXPECT_TRUE(SPG::load(list + "List ?a ⇝ ?a -> ?a\nint ⇝ List int\n").ok());
  loaded = SPG::load(list + "List ?a ⇝ ?a -> ?b\n");
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "rewrite 'List ?a ⇝ ?a -> ?b' invents a variable");
}

TEST(RulesTypeTrees, SharedExpressionsOnce) {
  SPG g = must_load("E ::= 'x'\n\n--- (a)\n?a\n\nΓ ⊢ e : ?a\n--- (b)\n?a\n");
  auto trees = loader::type_trees(g);
  ASSERT_EQ(trees.size(), 1u);
  // The axiom's ?a and rule b's ?a, in premise and conclusion, share one entry.
  EXPECT_EQ(trees.begin()->second, TyExpr::var("a"));
}

}  // namespace
