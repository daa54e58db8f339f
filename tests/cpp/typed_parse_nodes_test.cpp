// Typed chart parser checked node by node on small typed grammars: node
// status and effects, transparent wrappers, seeding, structural evidence,
// run ids, settings, and the end phase.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/debug.h"
#include "engine/grammar/spg.h"
#include "engine/parse/parser.h"
#include "grammar_fixture.h"
#include "semantics/runtime.h"
#include "typing/context.h"
#include "typing/domain.h"

namespace tavrel {
namespace {

using engine::grammar::SPG;
using engine::parse::TypedParser;
using engine::parse::arena::ArenaChild;
using engine::parse::arena::ArenaNode;
using engine::parse::arena::Lexeme;
using engine::parse::arena::NodeStatus;
using typing::context::Context;
using typing::term::Evidence;
using typing::term::Term;
using testing::must_load;

struct Typed {
  TypedParser parser;
  size_t ctx;
  explicit Typed(const SPG& g)
      : parser(g, semantics::runtime::TypingRuntime(g)), ctx(parser.runtime().contexts->intern(Context())) {}
};

constexpr std::string_view kRules =
    "--- (decl)\n"
    "Γ → Γ[x:'Int'] ⊢ 'Unit'\n"
    "\n"
    "y ∈ Γ\n"
    "--- (use)\n"
    "Γ(y)\n"
    "\n"
    "Γ ⊢ d : 'Unit', Γ ⊢ u : ?t\n"
    "--- (seq)\n"
    "?t\n";

// On "let x" the declaration's last token can still grow: the node is
// extensible, and its effect is what its text says now. The use predicted
// at the end is an empty partial node with evidence 0.
TEST(TypedParseNodes, StatusAndEffect) {
  SPG g = must_load(std::string("D(decl) ::= 'let' /[a-z]+/[x]\n"
                                "U(use) ::= /[a-z]+/[y]\n"
                                "S(seq) ::= D[d] U[u]\n\n") +
                    std::string(kRules));
  Typed t(g);
  auto r = t.parser.parse("let x", t.ctx);
  ASSERT_TRUE(r) << r.error().to_string();
  const auto& f = r.value();
  ASSERT_EQ(f.roots.size(), 1u);
  const ArenaNode* d = nullptr;
  const ArenaNode* u = nullptr;
  for (size_t i = 0; i < f.arena.node_count(); ++i) {
    const ArenaNode* n = f.arena.node(i);
    if (g.nonterminals[n->nt] == "D") d = n;
    if (g.nonterminals[n->nt] == "U") u = n;
  }
  ASSERT_NE(d, nullptr);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(d->status, NodeStatus::Extensible);
  EXPECT_EQ(d->settled, 1);
  ASSERT_TRUE(d->effect);
  EXPECT_EQ(t.parser.runtime().transitions->at(*d->effect)->bindings.at(0).first, "x");

  EXPECT_EQ(u->start, 2u);
  EXPECT_EQ(u->end, 2u);
  EXPECT_EQ(u->status, NodeStatus::Partial);
  EXPECT_EQ(u->evidence, 0u);
  EXPECT_FALSE(u->effect);
  EXPECT_EQ(f.arena.node(f.roots[0])->status, NodeStatus::Partial);
}

// A rule-less wrapper with one nonterminal child is transparent: it passes
// the declaration's evidence through and, complete, its effect, so the use
// after it is typed by the declared name.
TEST(TypedParseNodes, TransparentWrapperCarriesEffect) {
  SPG g = must_load(std::string("D(decl) ::= 'let' /[a-z]+/[x]\n"
                                "W ::= D\n"
                                "U(use) ::= /[a-z]+/[y]\n"
                                "S(seq) ::= W[d] U[u]\n\n") +
                    std::string(kRules));
  Typed t(g);
  auto r = t.parser.parse("let x x", t.ctx);
  ASSERT_TRUE(r) << r.error().to_string();
  const auto& f = r.value();
  ASSERT_EQ(f.roots.size(), 1u);
  const ArenaNode* d = nullptr;
  const ArenaNode* w = nullptr;
  for (size_t i = 0; i < f.arena.node_count(); ++i) {
    const ArenaNode* n = f.arena.node(i);
    if (g.nonterminals[n->nt] == "D") d = n;
    if (g.nonterminals[n->nt] == "W") w = n;
  }
  ASSERT_NE(d, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->evidence, d->evidence);
  ASSERT_TRUE(d->effect);
  ASSERT_TRUE(w->effect);
  EXPECT_EQ(t.parser.runtime().transitions->at(*w->effect)->bindings,
            t.parser.runtime().transitions->at(*d->effect)->bindings);
  auto ty = t.parser.runtime().evidence_of(f.arena.node(f.roots[0])->evidence);
  ASSERT_TRUE(ty);
  EXPECT_EQ(ty->to_string(), "Int");
  EXPECT_FALSE(t.parser.parse("let x y", t.ctx));
}

// The start rule reaches its binding v only through alternative 0 of A;
// A's other alternative is seeded all the same (its own reading is typed
// by what its parts are, not by what the parent hopes for), and the start
// rule, finding no v in it, cannot type it.
TEST(TypedParseNodes, EveryAlternativeOfAChildIsSeeded) {
  SPG g = must_load(
      "B ::= /[a-z]+/[v]\n"
      "A ::= B | '1'\n"
      "S(r) ::= A[a]\n"
      "\n"
      "v ∈ Γ, Γ ⊢ a : ?t\n"
      "--- (r)\n"
      "?t\n");
  Typed t(g);
  const size_t declared =
      t.parser.runtime().contexts->intern(Context().shadow("z", typing::term::Term::var("q")));
  auto ok = t.parser.parse("z", declared);
  ASSERT_TRUE(ok) << ok.error().to_string();
  EXPECT_TRUE(ok.value().is_complete());

  auto none = t.parser.parse("1", declared);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().to_string(), "no parse found at input length 1");
  ASSERT_EQ(t.parser.arena().node_count(), 1u);
  EXPECT_EQ(g.nonterminals[t.parser.arena().node(0)->nt], "A");
}

// A rule-less alternative with node children is typed structurally: its
// children's types under the nonterminal's name, their equations merged
// into one substitution and applied (children that bind one variable of the
// context to different types cannot stand side by side: without rewrite
// rules the item is dropped; with them, a complete item is dropped and a
// partial one is kept unsettled); evidence ids missing from the store are
// skipped, and with none left the span's own text is the type.
TEST(TypedParseNodes, StructuralEvidenceMergesEqs) {
  for (const bool rules : {false, true}) {
    SPG g = must_load("A ::= 'a'\nB ::= 'b'\nS ::= A B\n");
    Typed t(g);
    ASSERT_TRUE(t.parser.parse("a b", t.ctx));
    auto& rt = t.parser.runtime_for_testing();
    if (rules)
      rt.normalizer = std::make_shared<const typing::normalize::Normalizer>(
          typing::normalize::Normalizer{{typing::normalize::RewriteRule{
              Term::leaf(typing::pattern::Pattern::raw("x")), Term::leaf(typing::pattern::Pattern::raw("y"))}}});
    const Term P = Term::var("p"), Q = Term::var("q");
    const Term Int = Term::leaf(typing::pattern::Pattern::raw("Int"));
    const Term Bool = Term::leaf(typing::pattern::Pattern::raw("Bool"));
    auto child = [&](size_t nt, uint32_t start, size_t evidence) {
      ArenaNode n;
      n.nt = nt;
      n.start = start;
      n.end = start + 1;
      n.status = NodeStatus::Complete;
      n.settled = 1;
      n.evidence = evidence;
      return t.parser.arena_for_testing().push_node(std::move(n), {});
    };
    auto pair = [&](size_t e1, size_t e2, uint16_t dot = 2) {
      engine::parse::parser::Item item;
      item.nt = 2;
      item.alt = 0;
      item.dot = dot;
      item.start = 0;
      item.end = 2;
      item.start_ctx = item.ctx = t.ctx;
      item.children = {ArenaChild::of_node(child(0, 0, e1)), ArenaChild::of_node(child(1, 1, e2))};
      if (dot < 2) item.children_state = engine::parse::parser::Item::kSomePartial;
      return t.parser.finish(item);
    };
    const size_t e1 = rt.evidence->intern(Evidence{P, {{"p", Q}}});
    const size_t e2 = rt.evidence->intern(Evidence{Term::var("tb"), {{"q", Int}}});
    auto made = pair(e1, e2);
    ASSERT_TRUE(made && made.value());
    const ArenaNode* n = t.parser.arena().node(*made.value());
    const Evidence* e = rt.evidence->at(n->evidence);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ty, Term::con("S", {Int, Term::var("tb")}));
    const std::vector<std::pair<std::string, Term>> eqs{{"p", Int}, {"q", Int}};
    EXPECT_EQ(e->eqs, eqs);
    EXPECT_EQ(n->settled, 1);

    const size_t e3 = rt.evidence->intern(Evidence{Term::var("tc"), {{"q", Bool}}});
    made = pair(e1, e3);
    ASSERT_TRUE(made && made.value());
    e = rt.evidence->at(t.parser.arena().node(*made.value())->evidence);
    EXPECT_EQ(e->ty, Term::con("S", {Bool, Term::var("tc")}));
    made = pair(e2, e3);
    ASSERT_TRUE(made);
    EXPECT_FALSE(made.value());
    // Under rewrite rules a failed equation decides nothing yet: a partial
    // item is kept unsettled.
    made = pair(e2, e3, 1);
    ASSERT_TRUE(made);
    EXPECT_EQ(made.value().has_value(), rules);
    if (rules) {
      EXPECT_EQ(t.parser.arena().node(*made.value())->settled, 0);
    }

    // Only unknown evidence ids: the span's text "a b" is the leaf type.
    made = pair(999999, 999998);
    ASSERT_TRUE(made && made.value());
    e = rt.evidence->at(t.parser.arena().node(*made.value())->evidence);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->eqs.empty());
    EXPECT_EQ(e->ty, Term::leaf(typing::pattern::Pattern::raw("a b")));
  }
}

// Unknown ids in the stores: composing a transparent node's effects fails
// at the item's end; resume fails at the waiter's end for a missing node
// and at the node's end for an unknown effect.
TEST(TypedParseNodes, UnknownEffectAndNodeFailures) {
  SPG g = must_load("D ::= 'd'\nW ::= D\n");
  Typed t(g);
  ASSERT_TRUE(t.parser.parse("d", t.ctx));
  engine::parse::arena::ArenaNode d;
  d.nt = 0;
  d.start = 0;
  d.end = 1;
  d.status = NodeStatus::Complete;
  d.settled = 1;
  d.effect = 987654;
  const size_t id = t.parser.arena_for_testing().push_node(std::move(d), {});

  engine::parse::parser::Item w;
  w.nt = 1;
  w.alt = 0;
  w.dot = 1;
  w.start = 0;
  w.end = 1;
  w.start_ctx = w.ctx = t.ctx;
  w.children = {engine::parse::arena::ArenaChild::of_node(id)};
  auto made = t.parser.finish(w);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().to_string(), "semantic effect composition failed: Rejected at input length 1");

  engine::parse::parser::Item waiting = w;
  waiting.dot = 0;
  waiting.end = 0;
  waiting.children.clear();
  auto missing = t.parser.resume(waiting, 424242);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "missing node during resume at input length 0");
  auto rejected = t.parser.resume(waiting, id);
  ASSERT_FALSE(rejected);
  EXPECT_EQ(rejected.error().to_string(), "semantic effect failed during resume: Rejected at input length 1");
}

// Program runs per parse: a bound child whose premise has no setting is
// predicted under the parent's own context id without a run; a setting
// runs the program prefix (one run id); the finishing runs draw one each.
TEST(TypedParseNodes, PredictionRunsDrawRunIds) {
  auto runs = [](std::string_view spec, std::string_view input) {
    SPG g = must_load(spec);
    Typed t(g);
    const uint64_t before = typing::domain::rid::NEXT.load();
    auto r = t.parser.parse(input, t.ctx);
    EXPECT_TRUE(r) << r.error().to_string();
    // A (index 0) over (0, 1) was registered under the start context.
    EXPECT_NE(t.parser.tables().completed.find(engine::parse::parser::Key<4>{{0, 0, 1, t.ctx}}), nullptr);
    return typing::domain::rid::NEXT.load() - before;
  };
  // The finishing run of S only.
  EXPECT_EQ(runs("A ::= 'a'\nS(r) ::= A[a]\n\nΓ ⊢ a : ?t\n--- (r)\n?t\n", "a"), 1u);
  EXPECT_EQ(runs("A ::= 'a'\nS(r) ::= A\n\n--- (r)\n'Unit'\n", "a"), 1u);
  // No rule at all.
  EXPECT_EQ(runs("A ::= 'a'\nS ::= A[a]\n", "a"), 0u);
  // A setting of a token already read: the prediction of A, and S's run.
  SPG g = must_load("A ::= 'a'\nS(r) ::= /[b-z]+/[k] A[a]\n\nΓ[k:'T'] ⊢ a : ?t\n--- (r)\n?t\n");
  Typed t(g);
  const uint64_t before = typing::domain::rid::NEXT.load();
  ASSERT_TRUE(t.parser.parse("b a", t.ctx));
  EXPECT_EQ(typing::domain::rid::NEXT.load() - before, 2u);
}

// An item whose dot is short of the end is partial, and with an empty
// span carries evidence 0.
TEST(TypedParseNodes, EmptyPartialItemCarriesEvidenceZero) {
  SPG g = must_load("A ::= 'a' 'b'\n");
  Typed t(g);
  ASSERT_TRUE(t.parser.parse("a b", t.ctx));
  engine::parse::parser::Item item;
  item.start = item.end = 1;
  item.start_ctx = item.ctx = t.ctx;
  auto made = t.parser.finish(item);
  ASSERT_TRUE(made && made.value());
  const ArenaNode* n = t.parser.arena().node(*made.value());
  EXPECT_EQ(n->status, NodeStatus::Partial);
  EXPECT_EQ(n->evidence, 0u);
}

// A setting with two extensions: the second one's type is read from the
// context that already holds the first, and the child sees both names.
// The setting of an earlier premise does not reach a later child.
TEST(TypedParseNodes, SettingsOfThePredictedChild) {
  const std::string use =
      "C(use) ::= /[0-9]+/ /[a-z]+/[y]\n";
  SPG two = must_load(use +
                      "S(r) ::= /[a-z]+/[a] /[a-z]+/[b] C[c]\n\n"
                      "y ∈ Γ\n--- (use)\nΓ(y)\n\n"
                      "Γ[a:'Int'][b:Γ(a)] ⊢ c : ?t\n--- (r)\n?t\n");
  for (const char* input : {"p q 1 p", "p q 1 q"}) {
    Typed t(two);
    auto r = t.parser.parse(input, t.ctx);
    ASSERT_TRUE(r) << input << ": " << r.error().to_string();
    auto ty = t.parser.runtime().evidence_of(r.value().arena.node(r.value().roots[0])->evidence);
    ASSERT_TRUE(ty);
    EXPECT_EQ(ty->to_string(), "Int") << input;
  }

  SPG earlier = must_load(use +
                          "S(r) ::= /[a-z]+/[a] C[d] C[c]\n\n"
                          "y ∈ Γ\n--- (use)\nΓ(y)\n\n"
                          "Γ[a:'Int'] ⊢ d : ?u, Γ ⊢ c : ?t\n--- (r)\n?t\n");
  Typed t(earlier);
  const size_t z = t.parser.runtime().contexts->intern(Context().shadow("z", typing::term::Term::var("Bool")));
  auto ok = t.parser.parse("p 1 p 2 z", z);
  ASSERT_TRUE(ok) << ok.error().to_string();
  EXPECT_EQ(t.parser.runtime().evidence_of(ok.value().arena.node(ok.value().roots[0])->evidence)->to_string(), "?Bool");
  auto late = t.parser.parse("p 1 p 2 p", z);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message, "no parse found");
}

// A setting whose type has no value drops the predicting item with a trace
// line naming the kind "type"; the parse itself only finds no tree.
TEST(TypedParseNodes, SettingWithoutTypeDropsParent) {
  SPG g = must_load(
      "C ::= /[0-9]+/\n"
      "S(r) ::= /[a-z]+/[a] C[c]\n\n"
      "Γ[a:Γ(a)] ⊢ c : ?t\n--- (r)\n?t\n");
  Typed t(g);
  auto& cfg = engine::debug::thread_config();
  cfg.level = engine::debug::DebugLevel::TRACE;
  cfg.filters = {"fusion_parser"};
  ::testing::internal::CaptureStdout();
  auto r = t.parser.parse("p 1", t.ctx);
  const std::string out = ::testing::internal::GetCapturedStdout();
  cfg = engine::debug::DebugConfig{};
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "no parse found at input length 3");
  EXPECT_EQ(out,
            "[TRACE:fusion_parser] descend: in rule 'r', descending into 'c': setting extension 'a' has no "
            "resolvable type\n");
}

}  // namespace
}  // namespace tavrel
