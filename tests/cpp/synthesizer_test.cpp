// The synthesizer (cache, feeding, trial parses, failure texts) and typed
// parses through it: context effects, membership, unsettled partial nodes
// and a prediction that cannot compute its child's context.
#include "engine/synth/synthesizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/debug.h"
#include "grammar_fixture.h"
#include "parse_fixture.h"
#include "typing/domain.h"

namespace tavrel {
namespace {

using engine::grammar::SPG;
using engine::synth::Synthesizer;
using typing::context::Context;

using testing::grammar_file;
using testing::must_load;

SPG parens() { return must_load("E ::= '(' E ')' | 'x'\n"); }

// The type text of root `i` of `forest`, which `s` built; "(untyped)" when
// its evidence resolves to none.
std::string root_type(const Synthesizer& s, const engine::structure::ast::FusionAST& forest, size_t i) {
  auto ty = s.runtime().evidence_of(forest.arena.node(forest.roots[i])->evidence);
  return ty ? ty->to_string() : "(untyped)";
}

std::string trace_of(const std::function<void()>& f, std::vector<std::string> filters) {
  auto& cfg = engine::debug::thread_config();
  cfg.level = engine::debug::DebugLevel::TRACE;
  cfg.filters = std::move(filters);
  ::testing::internal::CaptureStdout();
  f();
  std::string out = ::testing::internal::GetCapturedStdout();
  cfg = engine::debug::DebugConfig{};
  return out;
}

TEST(SynthesizerTest, NewParsesNothingAndAstCaches) {
  Synthesizer s(parens(), "(x");
  EXPECT_FALSE(s.cache());
  std::string out = trace_of(
      [&] {
        auto a = s.ast();
        ASSERT_TRUE(a) << a.error();
        EXPECT_FALSE(a->is_complete());
        auto b = s.ast();
        ASSERT_TRUE(b);
      },
      {"synth"});
  // One parse: the second call is served from the cache.
  EXPECT_EQ(out, "[TRACE:synth] ast: input='(x' parsed successfully\n");
  EXPECT_TRUE(s.cache());
}

TEST(SynthesizerTest, FeedAppendsWithoutSeparatorAndKeepsFailingToken) {
  Synthesizer s(parens(), "");
  auto a = s.feed_with("(", Context());
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(s.feed_with("x", Context()));
  EXPECT_EQ(s.input(), "(x");
  auto bad = s.feed_with("x", Context());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Parse error: no parse found at input length 3");
  EXPECT_EQ(s.input(), "(xx");
  EXPECT_FALSE(s.cache());
  EXPECT_EQ(s.ast().error(), "Parse error: no parse found at input length 3");
  s.set_input("(x");
  EXPECT_TRUE(s.cache());
  auto done = s.feed_with(")", Context());
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->is_complete());
  EXPECT_EQ(testing::forest_text(*done),
            "\nTree 0:\n└─ nt0:EvidenceId(2)\n   ├─ (\n   ├─ nt0:EvidenceId(2)\n   │  └─ x\n   └─ )\n");
}

TEST(SynthesizerTest, TryFeedLeavesStateAlone) {
  Synthesizer s(parens(), "(");
  ASSERT_TRUE(s.ast());
  auto bad = s.try_feed(")");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "try_feed failed: no parse found at input length 2");
  auto good = s.try_feed("x)");
  ASSERT_TRUE(good);
  EXPECT_TRUE(good->is_complete());
  EXPECT_EQ(good->input, "(x)");
  EXPECT_EQ(s.input(), "(");
  EXPECT_EQ(s.parser().input(), "(");
  EXPECT_TRUE(s.cache());
  auto same = s.try_feed("");
  ASSERT_TRUE(same);
  EXPECT_EQ(same->input, "(");
}

TEST(SynthesizerTest, FeedTraceOrder) {
  Synthesizer s(parens(), "(");
  std::string out = trace_of([&] { (void)s.feed_with("x", Context()); }, {"synth"});
  EXPECT_EQ(out,
            "[TRACE:synth] ast: input='(' parsed successfully\n"
            "[TRACE:synth] feed: input='(' token='x'\n"
            "[TRACE:synth] ast: input='(x' parsed successfully\n");
}

// mask answers what try_feed would, candidate by candidate, with the same
// trace lines, and changes nothing.
TEST(SynthesizerTest, MaskMatchesTryFeed) {
  Synthesizer s(parens(), "(");
  const std::vector<std::string> candidates{"x", ")", "(", "x)", "", "y", "x))"};
  std::vector<bool> expected;
  std::string try_trace = trace_of(
      [&] {
        for (const auto& c : candidates) expected.push_back(static_cast<bool>(s.try_feed(c)));
      },
      {""});
  std::vector<bool> got;
  std::string mask_trace = trace_of([&] { got = s.mask(candidates); }, {""});
  EXPECT_EQ(got, expected);
  EXPECT_EQ(got, (std::vector<bool>{true, false, true, true, true, false, false}));
  EXPECT_EQ(mask_trace, try_trace);
  EXPECT_EQ(s.input(), "(");
  EXPECT_TRUE(s.mask({}).empty());
}

SPG right_list() {
  using testing::GrammarBuilder;
  return GrammarBuilder().named("w", testing::word_re()).alt("L", {"%w", "','", "L"}).alt("L", {"%w"}).build();
}

std::string list_text(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += i ? ",a" : "a";
  return text;
}

// A trial runs on a copy of the parser as it is now, bounds included, also
// after an earlier trial ran under other bounds.
TEST(SynthesizerTest, TrialParseUsesTheParserBounds) {
  Synthesizer s(right_list(), list_text(200));
  ASSERT_TRUE(s.try_feed(",a"));
  EXPECT_TRUE(s.try_feed_ok(",a"));
  s.set_limits({.max_nodes = 100});
  auto r = s.try_feed(",a");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "try_feed failed: parse too large: more than 100 nodes at input length 401");
  EXPECT_FALSE(s.try_feed_ok(",a"));
  EXPECT_EQ(s.mask({",a", ""}), (std::vector<bool>{false, false}));
  s.set_limits({});
  EXPECT_TRUE(s.try_feed(",a"));
}

// A trial parse traces like a parse on a fork: the fork's arena snapshot
// (named after the synthesizer's file) comes before the parse's own lines.
TEST(SynthesizerTest, TryFeedTraceLines) {
  Synthesizer s(parens(), "(");
  for (int round = 0; round < 2; ++round) {
    std::string out = trace_of([&] { ASSERT_TRUE(s.try_feed("x)")); }, {"synth", "fusion_memory"});
    std::vector<std::string> lines;
    for (size_t at = 0; at < out.size();) {
      size_t nl = out.find('\n', at);
      lines.push_back(out.substr(at, nl - at));
      at = nl + 1;
    }
    ASSERT_EQ(lines.size(), 4u) << out;
    EXPECT_EQ(lines[0], "[TRACE:synth] try: input='(' token='x)'");
    EXPECT_EQ(lines[1].rfind("[TRACE:fusion_memory] parse_arena_snapshot file=", 0), 0u);
    EXPECT_NE(lines[1].find("synthesizer.cpp line="), std::string::npos);
    EXPECT_EQ(lines[2], "[TRACE:fusion_memory] typed_parser_materialize roots=1 segments=3 input_len=3");
    EXPECT_NE(lines[3].find("parser.cpp line="), std::string::npos);
  }
}

TEST(SynthesizerTest, UnparsableGrammarFailsOnlyWhenAsked) {
  SPG g = parens();
  g.start = "Nope";
  Synthesizer s(g, "x");
  auto a = s.ast();
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "Parse error: missing start symbol at input length 1");
  // A failed parse caches nothing, so parse_with parses twice, and so does
  // parse_cached, which the module's status() goes through.
  const std::string twice =
      "[TRACE:synth] ast: input='x' parse failed: missing start symbol at input length 1\n"
      "[TRACE:synth] ast: input='x' parse failed: missing start symbol at input length 1\n";
  std::string out = trace_of([&] { (void)s.parse_with(Context()); }, {"synth"});
  EXPECT_EQ(out, twice);
  out = trace_of(
      [&] {
        auto cached = s.parse_cached(Context());
        ASSERT_FALSE(cached);
        EXPECT_EQ(cached.error(), "Parse error: missing start symbol at input length 1");
      },
      {"synth"});
  EXPECT_EQ(out, twice);
}

// The start symbol is the last left-hand side. A declaration's effect reaches the use through the context; a name that
// is not declared has no typed parse; a prefix is live but not complete.
TEST(SynthesizerTest, TypedContextFlow) {
  SPG g = must_load(grammar_file("decl_use.tav"));
  {
    Synthesizer s(g, "let x x");
    auto a = s.ast();
    ASSERT_TRUE(a) << a.error();
    ASSERT_EQ(a->roots.size(), 1u);
    EXPECT_TRUE(a->is_complete());
    auto ty = s.runtime().evidence_of(a->arena.node(a->roots[0])->evidence);
    ASSERT_TRUE(ty);
    EXPECT_EQ(ty->to_string(), "Int");
    // The use was predicted under the context the declaration made.
    EXPECT_TRUE(s.runtime().contexts->find(Context().shadow("x", *ty)));
  }
  {
    Synthesizer s(g, "let x y");
    EXPECT_EQ(s.ast().error(), "Parse error: no parse found at input length 7");
    // An initial context that binds y makes it typed.
    auto a = s.parse_with(Context().shadow("y", typing::term::Term::var("q")));
    ASSERT_TRUE(a) << a.error();
    EXPECT_TRUE(a->is_complete());
  }
  {
    Synthesizer s(g, "let x");
    auto a = s.ast();
    ASSERT_TRUE(a) << a.error();
    EXPECT_FALSE(a->is_complete());
    const auto* root = a->arena.node(a->roots[0]);
    EXPECT_EQ(root->status, engine::parse::arena::NodeStatus::Partial);
    auto grown = s.try_feed(" x");
    ASSERT_TRUE(grown) << grown.error();
    EXPECT_TRUE(grown->is_complete());
    EXPECT_FALSE(s.try_feed(" q"));
  }
}

// A setting whose binder stands after the child cannot be computed when the
// child is predicted: the parent item is dropped, with a trace line.
TEST(SynthesizerTest, UnresolvedSettingDropsParent) {
  SPG g = must_load(
      "B ::= 'b'\n"
      "S(r) ::= B[b] /[a-z]+/[y]\n"
      "\n"
      "Γ[y:'Int'] ⊢ b : ?t\n"
      "--- (r)\n"
      "?t\n");
  Synthesizer s(g, "b z");
  Result<engine::structure::ast::FusionAST> a = Err{""};
  std::string out = trace_of([&] { a = s.ast(); }, {"fusion_parser"});
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "Parse error: no parse found at input length 3");
  EXPECT_EQ(out,
            "[TRACE:fusion_parser] descend: in rule 'r', descending into 'b': setting extension 'y' has no "
            "resolvable value\n");
}


// An undetermined verdict drops a complete item but keeps a partial one as
// an unsettled node. A context lookup is no binding reference, so the use
// rule below has no obligation for y and its type stays undetermined.
TEST(SynthesizerTest, UndeterminedVerdicts) {
  SPG g = must_load(
      "D(decl) ::= 'let' /[a-z]+/[x]\n"
      "U(use) ::= /[a-z]+/[y] ';' /[a-z]+/[z] ';'\n"
      "S(seq) ::= D[d] U[u]\n"
      "\n"
      "--- (decl)\n"
      "Γ → Γ[x:'Int'] ⊢ 'Unit'\n"
      "\n"
      "--- (use)\n"
      "Γ(z)\n"
      "\n"
      "Γ ⊢ u : ?t\n"
      "--- (seq)\n"
      "?t\n");
  // q names nothing, so the use node has no type: complete, it is dropped.
  Synthesizer s(g, "let x x ; q ;");
  EXPECT_EQ(s.ast().error(), "Parse error: no parse found at input length 13");
  s.set_input("let x x ; x ;");
  ASSERT_TRUE(s.ast());
  EXPECT_TRUE(s.ast()->is_complete());

  s.set_input("let x x");
  auto live = s.ast();
  ASSERT_TRUE(live) << live.error();
  EXPECT_FALSE(live->is_complete());
  // The use node: partial (no ';' yet) and unsettled, with the "no type"
  // evidence, which is evidence 0.
  ASSERT_EQ(live->arena.node_count(), 3u);
  const auto* use = live->arena.node(1);
  EXPECT_EQ(use->nt, 1u);
  EXPECT_EQ(use->status, engine::parse::arena::NodeStatus::Partial);
  EXPECT_EQ(use->settled, 0);
  EXPECT_EQ(use->evidence, 0u);
  EXPECT_FALSE(use->effect);
  // The declaration is complete and carries its effect.
  EXPECT_TRUE(live->arena.node(0)->effect);
}

// One nonterminal predicted at one position under two contexts is seeded
// twice, and each completion resumes only the waiters of its own context.
TEST(SynthesizerTest, CompletionsResumeOnlyTheirContext) {
  SPG g = must_load(
      "V(var) ::= /[a-z]+/[n]\n"
      "A(a) ::= 'a' /[a-z]+/[k] V[v]\n"
      "B(b) ::= 'a' /[a-z]+/[k] V[v]\n"
      "S ::= A | B\n"
      "\n"
      "Γ[k:'Int'] ⊢ v : ?t\n"
      "--- (a)\n"
      "?t\n"
      "\n"
      "Γ[k:'Bool'] ⊢ v : ?t\n"
      "--- (b)\n"
      "?t\n"
      "\n"
      "n ∈ Γ\n"
      "--- (var)\n"
      "Γ(n)\n");
  Synthesizer s(g, "a q q");
  auto a = s.ast();
  ASSERT_TRUE(a) << a.error();
  ASSERT_EQ(a->roots.size(), 2u);
  EXPECT_EQ(root_type(s, *a, 0), "Int");
  EXPECT_EQ(root_type(s, *a, 1), "Bool");
  size_t var_nodes = 0;
  for (size_t i = 0; i < a->arena.node_count(); ++i) var_nodes += a->arena.node(i)->nt == 0;
  EXPECT_EQ(var_nodes, 2u);
  EXPECT_EQ(testing::forest_text(*a).find("\nTree 1:\n"), testing::forest_text(*a).rfind("\nTree "));
}


// X is seeded under two contexts, and Z's effect brings both X readings to
// one context: they stay apart all the same (the context a reading started
// under is part of what tells it apart), so each parent is resumed by its
// own and both readings are roots.
TEST(SynthesizerTest, ItemsStartedUnderTwoContextsStayApart) {
  SPG g = must_load(
      "Z(z) ::= 'z' /[a-z]+/[w] ';'\n"
      "X ::= Z\n"
      "A(a) ::= 'a' /[a-z]+/[k] X[v]\n"
      "B(b) ::= 'a' /[a-z]+/[k] X[v]\n"
      "S ::= A | B\n"
      "\n"
      "--- (z)\n"
      "Γ → Γ[w:'Unit'] ⊢ 'Unit'\n"
      "\n"
      "Γ[k:'Int'] ⊢ v : ?t\n"
      "--- (a)\n"
      "?t\n"
      "\n"
      "Γ[k:'Bool'] ⊢ v : ?t\n"
      "--- (b)\n"
      "?t\n");
  Synthesizer s(g, "a q z q ;");
  auto a = s.ast();
  ASSERT_TRUE(a) << a.error();
  ASSERT_EQ(a->roots.size(), 2u);
  std::vector<size_t> parents;
  for (size_t root : a->roots) {
    const auto* root_alt = a->arena.first_alt_of(*a->arena.node(root));
    ASSERT_EQ(root_alt->children.size(), 1u);
    parents.push_back(a->arena.node(root_alt->children[0].node)->nt);
  }
  std::sort(parents.begin(), parents.end());
  EXPECT_EQ(parents, (std::vector<size_t>{2, 3}));  // A and B
  EXPECT_EQ(root_type(s, *a, 0), "Unit");
  EXPECT_EQ(root_type(s, *a, 1), "Unit");
}


// x can only be reached through P's second alternative: a reading of P's
// first one leaves S's premise on x without a part, so S does not type it.
// Without the rule it parses.
TEST(SynthesizerTest, ReadingWithoutTheBoundPartDoesNotType) {
  const std::string productions =
      "X ::= 'a'\n"
      "P ::= 'b' | X[x]\n"
      "S(r) ::= P\n";
  SPG typed = must_load(productions + "\nΓ ⊢ x : ?t\n--- (r)\n?t\n");
  Synthesizer a(typed, "a");
  ASSERT_TRUE(a.ast());
  Synthesizer b(typed, "b");
  EXPECT_EQ(b.ast().error(), "Parse error: no parse found at input length 1");
  Synthesizer plain(must_load("X ::= 'a'\nP ::= 'b' | X[x]\nS ::= P\n"), "b");
  EXPECT_TRUE(plain.ast());
}

// Rule-less nonterminals predict under their own context and run no
// program: no rule-instance id is drawn.
TEST(SynthesizerTest, UntypedParsesDrawNoRuleInstance) {
  Synthesizer s(parens(), "((x))");
  const auto before = typing::domain::rid::NEXT.load();
  ASSERT_TRUE(s.ast());
  EXPECT_EQ(typing::domain::rid::NEXT.load(), before);
  EXPECT_EQ(s.runtime().contexts->size(), 1u);
}

}  // namespace
}  // namespace tavrel
