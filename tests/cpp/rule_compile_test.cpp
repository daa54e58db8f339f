/*
 * Checks how a typing rule compiles to a flat register program and how that program lists as text.
 * Each type occurrence loads into a fresh register, and premises become ascribe, member or equate
 * steps. A premise on an extended context sits between push_scope and pop_scope, after its extend
 * steps. The conclusion ends in emit, preceded by an effect step when it carries a context
 * transition, and types with no supplied tree load ⊤.
 */
#include <gtest/gtest.h>

#include "engine/grammar/spg.h"
#include "rule_fixture.h"
#include "typing/ir.h"
#include "typing/loader.h"

using tavrel::engine::grammar::SPG;
using tavrel::typing::rule::TypingRule;
using tavrel::typing::types::TyExpr;
using tavrel::typing::types::TypeExpr;
namespace ir = tavrel::typing::ir;
namespace loader = tavrel::typing::loader;

namespace {

using tavrel::testing::make_rule;

// Compiles with the trees the grammar-free builder can make.
ir::Program compile(const TypingRule& rule) {
  SPG g;
  g.rules.emplace(rule.name, rule);
  return ir::compile(rule, loader::type_trees(g));
}

TEST(RuleCompile, LetListing) {
  ir::Program p = compile(make_rule("Γ ⊢ e1 : ?a, Γ[x:?a] ⊢ e2 : ?b", "?b", "let"));
  EXPECT_EQ(p.name, "let");
  // Ten: load and ascribe for e1; then push, load, extend, load, ascribe and pop for e2; then load
  // and emit for the conclusion.
  EXPECT_EQ(p.instrs.size(), 10u);
  // The pair for e2, {3, 5}, spans the load and extend at indexes 3 and 4 inside the scope; e1,
  // which has no extension, gets the empty pair {0, 0}.
  EXPECT_EQ(p.scopes, (decltype(p.scopes){{"e1", {0, 0}}, {"e2", {3, 5}}}));
  EXPECT_EQ(p.to_string(),
            "let:\n"
            "  r0 = ?a\n"
            "  ascribe e1 : r0\n"
            "  push_scope\n"
            "    r1 = ?a\n"
            "    extend x := r1\n"
            "    r2 = ?b\n"
            "    ascribe e2 : r2\n"
            "  pop_scope\n"
            "  r3 = ?b\n"
            "  emit r3\n");

  // The conclusion's transition to Γ[y:?a] compiles after the pop into its own load and effect,
  // ahead of the emitted type.
  ir::Program q = compile(make_rule("Γ ⊢ e1 : ?a, Γ[x:?a] ⊢ e2 : ?b", "Γ → Γ[y:?a] ⊢ ?b", "let"));
  EXPECT_TRUE(q.to_string().ends_with(
      "  pop_scope\n"
      "  r3 = ?a\n"
      "  effect y := r3\n"
      "  r4 = ?b\n"
      "  emit r4\n"));
}

TEST(RuleCompile, Shapes) {
  ir::Program axiom = compile(make_rule("", "'unit'", "unit"));
  EXPECT_EQ(axiom.instrs, (std::vector<ir::Instr>{ir::Load{TyExpr::raw("unit"), 0}, ir::Emit{0}}));
  EXPECT_TRUE(axiom.scopes.empty());
  EXPECT_EQ(axiom.to_string(), "unit:\n  r0 = 'unit'\n  emit r0\n");

  // The equation loads each side into its own register, so ?a is loaded as r0 here and again as r2
  // for the conclusion.
  ir::Program mem = compile(make_rule("x ∈ Γ, ?a = Γ(x)", "?a", "var"));
  EXPECT_EQ(mem.to_string(),
            "var:\n"
            "  member x\n"
            "  r0 = ?a\n"
            "  r1 = Γ(x)\n"
            "  equate r0 = r1\n"
            "  r2 = ?a\n"
            "  emit r2\n");
  EXPECT_EQ(mem.scopes, (decltype(mem.scopes){{"x", {0, 0}}}));

  // Both extensions of the first premise share one scope, which closes at index 7 right after that
  // premise's ascription.
  ir::Program two = compile(make_rule("Γ[x:?a][y:?b] ⊢ e : ?c, Γ ⊢ e : ?d", "∅", "two"));
  EXPECT_TRUE(std::holds_alternative<ir::PushScope>(two.instrs[0]));
  EXPECT_TRUE(std::holds_alternative<ir::PopScope>(two.instrs[7]));
  // A later premise on the same binding replaces the scope.
  EXPECT_EQ(two.scopes.at("e"), (std::pair<size_t, size_t>{8, 8}));
  EXPECT_EQ(two.to_string(),
            "two:\n"
            "  push_scope\n"
            "    r0 = ?a\n"
            "    extend x := r0\n"
            "    r1 = ?b\n"
            "    extend y := r1\n"
            "    r2 = ?c\n"
            "    ascribe e : r2\n"
            "  pop_scope\n"
            "  r3 = ?d\n"
            "  ascribe e : r3\n"
            "  r4 = ∅\n"
            "  emit r4\n");
}

TEST(RuleCompile, MissingTreesLoadTop) {
  TypingRule r = make_rule("Γ ⊢ e : ?a -> ?b", "inst(f)", "r");
  // With an empty tree map every type, the arrow included, loads as ⊤.
  ir::Program p = ir::compile(r, {});
  EXPECT_EQ(p.to_string(), "r:\n  r0 = ⊤\n  ascribe e : r0\n  r1 = ⊤\n  emit r1\n");
  // With a tree supplied for the arrow type, the tree is loaded.
  loader::TypeTrees trees;
  trees.emplace(*TypeExpr::parse("?a -> ?b"), TyExpr::app("Ty", {TyExpr::var("a"), TyExpr::var("b")}));
  // Trees are looked up by the parsed type, so only the arrow gets one; the conclusion inst(f)
  // still loads ⊤.
  EXPECT_EQ(ir::compile(r, trees).to_string(), "r:\n  r0 = Ty(?a, ?b)\n  ascribe e : r0\n  r1 = ⊤\n  emit r1\n");
}

TEST(RuleCompile, InstrTexts) {
  const std::pair<ir::Instr, std::string> cases[] = {
      {ir::Load{TyExpr::var("a"), 7}, "r7 = ?a"}, {ir::Ascribe{"e", 1}, "ascribe e : r1"},
      {ir::Equate{2, 3}, "equate r2 = r3"},        {ir::Member{"x"}, "member x"},
      {ir::PushScope{}, "push_scope"},             {ir::PopScope{}, "pop_scope"},
      {ir::Extend{"x", 4}, "extend x := r4"},      {ir::Emit{5}, "emit r5"},
      {ir::Effect{"y", 6}, "effect y := r6"},
  };
  for (const auto& [instr, want] : cases) EXPECT_EQ(ir::to_string(instr), want);
  // The listing never indents below zero, even for an unbalanced list.
  ir::Program odd{"odd", {ir::PopScope{}, ir::PopScope{}, ir::Emit{0}}, {}};
  // Each pop_scope would take the depth below zero, so the depth stays at zero and no line is
  // indented.
  EXPECT_EQ(odd.to_string(), "odd:\npop_scope\npop_scope\nemit r0\n");
}

}  // namespace
