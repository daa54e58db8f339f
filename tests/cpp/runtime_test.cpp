// The typing runtime: fixed ids, stores shared by clones, programs by
// nonterminal, and the bound on nested type-parsing runtimes.
#include "semantics/runtime.h"
#include "typing/syntax.h"

#include <gtest/gtest.h>

namespace tavrel::semantics::runtime {
namespace {

using engine::grammar::Production;
using engine::grammar::SPG;
using engine::grammar::Symbol;
using typing::context::Context;
using typing::context::ContextTransition;
using typing::term::Evidence;
using typing::term::Term;

SPG grammar_with_rule() {
  SPG g;
  // The child A carries the label a, which the rule's premise Γ ⊢ a : ?t ascribes.
  g.add_production("S", Production{{Symbol::nonterminal("A", "a")}});
  g.add_production("A", Production{{Symbol::terminal(regex::Regex::literal("x"))}});
  g.nonterminals.push_back("Orphan");
  EXPECT_TRUE(g.bind_nt_rule("S", "r").ok());
  // Binding to an undefined rule name succeeds here; the runtime later gives Orphan no program.
  EXPECT_TRUE(g.bind_nt_rule("Orphan", "undefined").ok());
  auto rule = typing::rule::TypingRule::new_("Γ ⊢ a : ?t", "?t", "r");
  EXPECT_TRUE(rule.ok());
  g.rules.emplace("r", *rule);
  g.build_bindings();
  return g;
}

TEST(Runtime, NewRuntimeHoldsTheFixedIds) {
  TypingRuntime rt{SPG()};
  // Evidence starts with two fixed ids, 0 for top and 1 for the empty-pattern leaf; contexts start
  // with the empty context at 0; transitions start with none.
  EXPECT_EQ(rt.evidence->size(), 2u);
  EXPECT_EQ(rt.contexts->size(), 1u);
  EXPECT_EQ(rt.transitions->size(), 0u);
  EXPECT_TRUE(rt.evidence_of(0)->is_top());
  EXPECT_EQ(*rt.evidence_of(1), Term::leaf(typing::pattern::Pattern{regex::Regex::empty()}));
  // Id 2 is past the fixed entries, so no evidence comes back.
  EXPECT_FALSE(rt.evidence_of(2));
  EXPECT_EQ(*rt.contexts->at(0), Context());
  EXPECT_TRUE(rt.programs->empty());
  EXPECT_TRUE(rt.normalizer->rules.empty());
  EXPECT_TRUE(rt.segments.empty());
}

TEST(Runtime, ClonesShareStores) {
  TypingRuntime rt{SPG()};
  TypingRuntime clone = rt;
  Context c = Context().shadow("x", Term::var("a"));
  // The first new context takes id 1, after the fixed empty one; the clone shares the store, so
  // interning an equal context through rt returns the same id.
  size_t id = clone.intern_context(c);
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(rt.intern_context(Context().shadow("x", Term::var("a"))), id);
  EXPECT_EQ(*rt.contexts->at(id), c);
  EXPECT_EQ(rt.intern_context(Context()), 0u);

  Evidence e{Term::var("t"), {{"a", Term::var("b")}}};
  // New evidence takes id 2, after the two fixed ids, and interning it again through rt finds it.
  EXPECT_EQ(clone.intern_evidence(e), 2u);
  EXPECT_EQ(rt.intern_evidence(e), 2u);
  EXPECT_EQ(*rt.evidence_of(2), Term::var("t"));
  ContextTransition tr{{{"x", Term::var("a")}}};
  // With no fixed transitions the first effect gets id 0, and a distinct one gets 1.
  EXPECT_EQ(rt.intern_effect(tr), 0u);
  EXPECT_EQ(clone.intern_effect(tr), 0u);
  EXPECT_EQ(clone.intern_effect(ContextTransition{}), 1u);
  // Segments are the clone's own.
  clone.segments.push_back({"tok", 0, 3, 0});
  EXPECT_TRUE(rt.segments.empty());
}

TEST(Runtime, ProgramsByNonterminal) {
  TypingRuntime rt{grammar_with_rule()};
  // Only S is bound to a defined rule, so one program is built.
  ASSERT_EQ(rt.programs->size(), 1u);
  const auto* p = rt.program_for_prod(*rt.grammar.index_of("S"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name, "r");
  EXPECT_EQ(rt.program_for_prod(*rt.grammar.index_of("A")), nullptr);
  EXPECT_EQ(rt.program_for_prod(*rt.grammar.index_of("Orphan")), nullptr);
  // An index past the nonterminals gives null as well.
  EXPECT_EQ(rt.program_for_prod(99), nullptr);
}

TEST(Runtime, UnparsableRewritesAreLeftOut) {
  SPG g = grammar_with_rule();
  g.rewrites.emplace_back("no such type", "x");
  TypingRuntime rt{g};
  // The pair whose left side does not parse is dropped without failing construction, and no
  // evidence is added.
  EXPECT_TRUE(rt.normalizer->rules.empty());
  EXPECT_EQ(rt.evidence->size(), 2u);
}

TEST(Runtime, TypeTextIsReadWithoutRewritePairs) {
  // A grammar without terminals: a type-parsing runtime built over the
  // grammar's own pairs would parse them again, and so on; the copy type
  // text is read with has none, so its runtime's normalizer is empty.
  SPG g;
  g.add_production("T", Production{{Symbol::nonterminal("T")}});
  g.rewrites.emplace_back("T", "T");
  auto copy = typing::syntax::augment(g);
  ASSERT_TRUE(copy.ok());
  TypingRuntime rt{*copy};
  EXPECT_TRUE(rt.normalizer->rules.empty());
}

}  // namespace
}  // namespace tavrel::semantics::runtime
