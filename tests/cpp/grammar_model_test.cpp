// Registration order, rule bindings and the index queries of the grammar.
#include <gtest/gtest.h>

#include "engine/grammar/spg.h"

namespace tavrel::engine::grammar {
namespace {

// A production with the given right-hand side.
Production alt(std::vector<Symbol> rhs) { return Production{std::move(rhs)}; }
// A nonterminal symbol, with an optional binding name.
Symbol nt(std::string name, std::optional<std::string> b = std::nullopt) {
  return Symbol::nonterminal(std::move(name), std::move(b));
}
// A literal terminal symbol, with an optional binding name.
Symbol lit(std::string_view text, std::optional<std::string> b = std::nullopt) {
  return Symbol::terminal(regex::Regex::literal(text), std::move(b));
}

TEST(GrammarModel, NewGrammarIsEmptyWithTokenizer) {
  SPG g;
  EXPECT_TRUE(g.productions.empty());
  EXPECT_TRUE(g.nonterminals.empty());
  EXPECT_FALSE(g.start);
  EXPECT_FALSE(g.ty);
  // Even an empty grammar has a tokenizer, and it starts with no specials.
  ASSERT_TRUE(g.tokenizer);
  EXPECT_TRUE(g.tokenizer->specials().empty());
  EXPECT_FALSE(g.bindings);
  EXPECT_EQ(g.productions_at(0), nullptr);
  EXPECT_FALSE(g.index_of("A"));
}

TEST(GrammarModel, RegistersOnceWhicheverComesFirst) {
  // Binding the rule before or after the first production must give the same nonterminal order,
  // production count and rule.
  for (bool rule_first : {true, false}) {
    SPG g;
    if (rule_first) { ASSERT_TRUE(g.bind_nt_rule("Expr", "add").ok()); }
    g.add_production("Expr", alt({nt("Term")}));
    if (!rule_first) { ASSERT_TRUE(g.bind_nt_rule("Expr", "add").ok()); }
    g.add_production("Term", alt({lit("x")}));
    // Binding the same rule name a second time succeeds and changes nothing.
    ASSERT_TRUE(g.bind_nt_rule("Expr", "add").ok());
    g.add_production("Expr", alt({nt("Expr"), lit("+"), nt("Term")}));
    // Term is added after Expr, so Expr stays at index 0 however many times it is named again.
    EXPECT_EQ(g.nonterminals, (std::vector<std::string>{"Expr", "Term"}));
    EXPECT_EQ(g.productions.at("Expr").size(), 2u);
    EXPECT_EQ(g.nt_rules.at("Expr"), "add");
    EXPECT_EQ(g.index_of("Term"), 1u);
  }
}

TEST(GrammarModel, ReferencingRegistersNothing) {
  SPG g;
  // Using Missing on a right-hand side does not give it an index; only add_production and
  // bind_nt_rule register a name.
  g.add_production("A", alt({nt("Missing")}));
  EXPECT_EQ(g.nonterminals, std::vector<std::string>{"A"});
  EXPECT_FALSE(g.index_of("Missing"));
}

TEST(GrammarModel, ConflictingRuleFailsAndChangesNothing) {
  SPG g;
  ASSERT_TRUE(g.bind_nt_rule("E", "add").ok());
  auto st = g.bind_nt_rule("E", "mul");
  ASSERT_FALSE(st.ok());
  // The error names the nonterminal and both rules, and the first binding stays in place.
  EXPECT_EQ(st.error(), "Conflicting typing rules for nonterminal E: add vs mul");
  EXPECT_EQ(g.nt_rules.at("E"), "add");
  EXPECT_EQ(g.nonterminals, std::vector<std::string>{"E"});
}

TEST(GrammarModel, RuleOnlyNonterminalHasNoProductions) {
  SPG g;
  // A rule binding on its own registers R, but R gets no productions.
  ASSERT_TRUE(g.bind_nt_rule("R", "r").ok());
  EXPECT_EQ(g.nonterminals, std::vector<std::string>{"R"});
  EXPECT_EQ(g.productions_at(0), nullptr);
  EXPECT_FALSE(g.prod(0, 0));
  // R is bound to r, but the rules map has no entry named r, so there is no rule to return.
  EXPECT_EQ(g.rule_of_prod(0), nullptr);  // no typing rule named r
}

TEST(GrammarModel, RuleOfProdLooksUpTheBoundRule) {
  SPG g;
  g.add_production("A", alt({}));
  ASSERT_TRUE(g.bind_nt_rule("A", "r").ok());
  EXPECT_EQ(g.rule_of_prod(0), nullptr);
  typing::rule::TypingRule rule;
  rule.name = "r";
  g.rules["r"] = rule;
  // Once r is in the rules map, the same lookup returns it.
  ASSERT_NE(g.rule_of_prod(0), nullptr);
  EXPECT_EQ(g.rule_of_prod(0)->name, "r");
  // Index 1 names nothing in this one-production grammar.
  EXPECT_EQ(g.rule_of_prod(1), nullptr);
}

TEST(GrammarModel, ProdOutOfRange) {
  SPG g;
  g.add_production("A", alt({lit("a")}));
  g.add_production("A", alt({}));
  ASSERT_TRUE(g.prod(0, 1));
  EXPECT_TRUE(g.prod(0, 1)->rhs.empty());
  // Both an alternative index past the last one and a nonterminal index past the last one give
  // nothing.
  EXPECT_FALSE(g.prod(0, 2));
  EXPECT_FALSE(g.prod(1, 0));
  EXPECT_EQ(g.prod_ref(0, 2), nullptr);
  ASSERT_NE(g.productions_at(0), nullptr);
  EXPECT_EQ(g.productions_at(0)->size(), 2u);
}

TEST(GrammarModel, Transparency) {
  SPG g;
  g.add_production("P", alt({lit("("), nt("E"), lit(")")}));  // 0: surrounded by unbound terminals
  g.add_production("P", alt({nt("E", "e")}));                 // 1: one bound nonterminal
  g.add_production("P", alt({nt("E"), nt("E")}));             // 2: two nonterminals
  g.add_production("P", alt({lit("-", "op"), nt("E")}));      // 3: bound terminal
  g.add_production("P", alt({}));                             // 4: empty
  g.add_production("P", alt({lit("x")}));                     // 5: terminal only
  g.add_production("R", alt({nt("E")}));
  ASSERT_TRUE(g.bind_nt_rule("R", "r").ok());
  // Transparent cases: one unbound nonterminal between unbound terminals (0), or a single bound
  // nonterminal (1).
  EXPECT_TRUE(g.is_transparent(0, 0));
  EXPECT_TRUE(g.is_transparent(0, 1));
  // Not transparent: two nonterminals (2), a bound terminal (3), an empty right-hand side (4) and
  // a terminal alone (5).
  EXPECT_FALSE(g.is_transparent(0, 2));
  EXPECT_FALSE(g.is_transparent(0, 3));
  EXPECT_FALSE(g.is_transparent(0, 4));
  EXPECT_FALSE(g.is_transparent(0, 5));
  // An alternative index past P's six gives false, and so does a nonterminal index past the two
  // registered ones.
  EXPECT_FALSE(g.is_transparent(0, 6));
  EXPECT_FALSE(g.is_transparent(1, 0));  // has a rule
  EXPECT_FALSE(g.is_transparent(7, 0));
}

TEST(GrammarModel, RuleBindingsAreTopLevelOnly) {
  SPG g;
  g.add_production("E", alt({nt("E", "l"), lit("+"), nt("T", "r")}));
  g.add_production("E", alt({nt("T", "t")}));
  g.add_production("F", alt({lit("f", "f")}));
  g.add_production("T", alt({lit("x", "inner")}));
  ASSERT_TRUE(g.bind_nt_rule("E", "add").ok());
  ASSERT_TRUE(g.bind_nt_rule("F", "add").ok());
  ASSERT_TRUE(g.bind_nt_rule("T", "other").ok());
  // Bindings come from the top-level symbols of every production whose nonterminal is bound to add
  // (E and F); T's "inner" is left out even though E uses T.
  EXPECT_EQ(g.rule_bindings("add"), (std::unordered_set<std::string>{"l", "r", "t", "f"}));
  EXPECT_TRUE(g.rule_bindings("none").empty());
}

// The name index must keep up with a copy and with direct pushes to nonterminals, and edits to the
// copy must not reach the original.
TEST(GrammarModel, IndexSurvivesCopiesAndDirectEdits) {
  SPG g;
  for (int i = 0; i < 1000; ++i) g.add_production("N" + std::to_string(i), alt({}));
  SPG copy = g;
  EXPECT_EQ(copy.index_of("N999"), 999u);
  copy.nonterminals.push_back("Extra");  // edited directly: lookups still answer
  // Extra was pushed past the index's own registration and is still found, at its position 1000.
  EXPECT_EQ(copy.index_of("Extra"), 1000u);
  EXPECT_EQ(copy.index_of("N3"), 3u);
  copy.add_production("More", alt({}));
  EXPECT_EQ(copy.index_of("More"), 1001u);
  EXPECT_EQ(copy.index_of("Extra"), 1000u);
  EXPECT_FALSE(g.index_of("Extra"));
}

}  // namespace
}  // namespace tavrel::engine::grammar
