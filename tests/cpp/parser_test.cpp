// Typed chart parser over untyped grammars: tree text, node and evidence
// ids, roots, the chart's end phase and frontier, failures, deep inputs.
#include "engine/parse/parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>
#include <string>

#include "engine/debug.h"
#include "parse_fixture.h"
#include "semantics/runtime.h"

namespace tavrel {
namespace {

using engine::parse::TypedParser;
using engine::parse::arena::NodeStatus;
using testing::GrammarBuilder;

TypedParser make_parser(const engine::grammar::SPG& g) { return TypedParser(g, semantics::runtime::TypingRuntime(g)); }

struct Outcome {
  bool ok = false;
  std::string text;  // forest text, or the error display
};

Outcome run(TypedParser& p, std::string_view input) {
  auto r = p.parse(input, 0);
  if (!r) return {false, r.error().to_string()};
  return {true, testing::forest_text(r.value())};
}

// "a,a,...,a" with `n` words.
std::string comma_list(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += i ? ",a" : "a";
  return text;
}

// The surface text of the first root.
std::string surface_of(const engine::structure::ast::FusionAST& forest) {
  return engine::structure::ast::text_from_node(forest.arena, forest.segments, forest.roots[0]);
}

engine::grammar::SPG parens() { return GrammarBuilder().alt("E", {"'('", "E", "')'"}).alt("E", {"'x'"}).build(); }

// The parenthesised alternative is transparent: it passes the evidence of
// its inner node (the leaf type of "x") through unchanged.
TEST(ParserTest, TreeTextOfNestedParens) {
  auto p = make_parser(parens());
  auto out = run(p, "((x))");
  ASSERT_TRUE(out.ok) << out.text;
  EXPECT_EQ(out.text,
            "\nTree 0:\n"
            "└─ nt0:EvidenceId(2)\n"
            "   ├─ (\n"
            "   ├─ nt0:EvidenceId(2)\n"
            "   │  ├─ (\n"
            "   │  ├─ nt0:EvidenceId(2)\n"
            "   │  │  └─ x\n"
            "   │  └─ )\n"
            "   └─ )\n");
}

// A rule-less nonterminal is typed by its token text (a leaf) or, with node
// children, structurally; evidence ids follow node creation.
TEST(ParserTest, StructuralEvidenceAndIds) {
  auto g = GrammarBuilder().alt("S", {"A", "B"}).alt("A", {"'a'"}).alt("B", {"'b'"}).build();
  auto p = make_parser(g);
  auto r = p.parse("a b", 0);
  ASSERT_TRUE(r) << r.error().to_string();
  const auto& f = r.value();
  ASSERT_EQ(f.roots, std::vector<size_t>{2});
  EXPECT_EQ(testing::forest_text(f),
            "\nTree 0:\n"
            "└─ nt0:EvidenceId(4)\n"
            "   ├─ nt1:EvidenceId(2)\n"
            "   │  └─ a\n"
            "   └─ nt2:EvidenceId(3)\n"
            "      └─ b\n");
  auto* e = p.runtime().evidence->at(4);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->ty.to_string(), "S(a, b)");
  EXPECT_EQ(f.arena.node(2)->status, NodeStatus::Complete);
  EXPECT_TRUE(f.is_complete());
}

// One table of inputs against small grammars: the forest text or the
// error display.
TEST(ParserTest, OutcomeTable) {
  auto lit = GrammarBuilder().alt("S", {"'abc'"}).build();
  auto two = GrammarBuilder().alt("S", {"'abc'", "'x'"}).build();
  auto empty_alt = GrammarBuilder().alt("S", {}).build();
  struct Case {
    const char* what;
    engine::grammar::SPG g;
    std::string input;
    bool ok;
    std::string text;
  } cases[] = {
      // The seeded item needs a terminal at 0 = nseg: the frontier gives a
      // partial root over (0, 0), whose evidence is 0.
      {"empty input, literal start", lit, "", true, "\nTree 0:\n└─ nt0:EvidenceId(0)\n"},
      // An empty alternative finishes in the loop as a complete node; its
      // leaf type is that of the empty text.
      {"empty alternative", empty_alt, "", true, "\nTree 0:\n└─ nt0:EvidenceId(2)\n"},
      {"empty alternative, extra input", empty_alt, "zz", false, "no parse found at input length 2"},
      // A last segment that is a proper prefix of a literal is scanned as a
      // prefix: a partial root, not a failure.
      {"partial last segment", lit, "ab", true, "\nTree 0:\n└─ nt0:EvidenceId(2)\n   └─ ab\n"},
      // The same status on an earlier segment kills the item.
      {"prefix on a non-last segment", two, "ab x", false, "no parse found at input length 4"},
      {"complete", two, "abc x", true, "\nTree 0:\n└─ nt0:EvidenceId(2)\n   ├─ abc\n   └─ x\n"},
      {"no match", two, "abc y", false, "no parse found at input length 5"},
      {"parens, unbalanced", parens(), "x)", false, "no parse found at input length 2"},
      {"parens, open", parens(), "((x", true,
       "\nTree 0:\n└─ nt0:EvidenceId(2)\n   ├─ (\n   └─ nt0:EvidenceId(2)\n      ├─ (\n      └─ "
       "nt0:EvidenceId(2)\n         └─ x\n"},
  };
  for (auto& c : cases) {
    auto p = make_parser(c.g);
    auto out = run(p, c.input);
    EXPECT_EQ(out.ok, c.ok) << c.what << ": " << out.text;
    EXPECT_EQ(out.text, c.text) << c.what;
  }
}

TEST(ParserTest, MissingStartSymbolAfterKeepingInput) {
  auto g = GrammarBuilder().alt("S", {"'a'"}).start("Nope").build();
  auto p = make_parser(g);
  auto r = p.parse("a a", 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "missing start symbol at input length 3");
  EXPECT_EQ(p.input(), "a a");
  EXPECT_EQ(p.segments().size(), 2u);

  engine::grammar::SPG none;
  auto q = make_parser(none);
  EXPECT_EQ(q.parse("", 0).error().message, "missing start symbol");
  none.start = "S";
  auto q2 = make_parser(none);
  EXPECT_EQ(q2.parse("", 0).error().message, "missing start symbol");
}

TEST(ParserTest, MissingNonterminalAndTokenizer) {
  auto g = GrammarBuilder().alt("S", {"T"}).build();
  auto p = make_parser(g);
  EXPECT_EQ(p.parse("a", 0).error().to_string(), "missing nonterminal: T at input length 1");
  g.tokenizer.reset();
  auto q = make_parser(g);
  EXPECT_EQ(q.parse("ab", 0).error().to_string(), "tokenizer not initialized at input length 2");
}

// An extensible match gets both flags on the last segment only.
TEST(ParserTest, ExtensibleTokensAndNodes) {
  auto g = GrammarBuilder().named("w", testing::word_re()).alt("S", {"%w", "%w"}).build();
  auto p = make_parser(g);
  auto r = p.parse("ab cd", 0);
  ASSERT_TRUE(r);
  const auto& f = r.value();
  const auto* alt = f.arena.first_alt_of(*f.arena.node(f.roots[0]));
  ASSERT_NE(alt, nullptr);
  ASSERT_EQ(alt->children.size(), 2u);
  EXPECT_EQ(alt->children[0].lexeme, (engine::parse::arena::Lexeme{0, 1, 0, 1}));
  EXPECT_EQ(alt->children[1].lexeme, (engine::parse::arena::Lexeme{1, 2, 1, 1}));
  EXPECT_EQ(f.arena.node(f.roots[0])->status, NodeStatus::Extensible);
  EXPECT_TRUE(f.is_complete());

  // One word only: the item waits for the second at the end of the input
  // and is closed off as a partial root.
  auto r2 = p.parse("ab", 0);
  ASSERT_TRUE(r2);
  EXPECT_EQ(r2.value().arena.node(r2.value().roots[0])->status, NodeStatus::Partial);
  EXPECT_FALSE(r2.value().is_complete());
}

// Complete and partial start nodes over the whole input are all roots, in
// creation order.
TEST(ParserTest, CompleteAndPartialRoots) {
  auto g = GrammarBuilder().named("w", testing::word_re()).alt("S", {"%w"}).alt("S", {"%w", "'!'"}).build();
  auto p = make_parser(g);
  auto r = p.parse("ab", 0);
  ASSERT_TRUE(r);
  const auto& f = r.value();
  ASSERT_EQ(f.roots, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(f.arena.node(0)->status, NodeStatus::Extensible);
  EXPECT_EQ(f.arena.node(1)->status, NodeStatus::Partial);
  EXPECT_TRUE(f.is_complete());
}

// Two frontier items that finish into nodes with one (nt, start, end,
// evidence) key: the second stays in the arena but is no root.
TEST(ParserTest, EndPhaseDeduplicatesNodes) {
  auto g = GrammarBuilder().alt("S", {"'a'", "'b'"}).alt("S", {"'a'", "'c'"}).build();
  auto p = make_parser(g);
  auto r = p.parse("a", 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value().roots, std::vector<size_t>{0});
  EXPECT_EQ(r.value().arena.node_count(), 2u);
  EXPECT_EQ(r.value().arena.node(1)->evidence, r.value().arena.node(0)->evidence);
}

// A nonterminal completed twice over one span: the parent item advanced
// over the second node has the key of the first and is dropped.
TEST(ParserTest, ItemKeysIgnoreChildren) {
  auto g = GrammarBuilder()
               .alt("S", {"A", "'z'"})
               .alt("A", {"B"})
               .alt("A", {"C"})
               .alt("B", {"'x'"})
               .alt("C", {"'x'"})
               .build();
  auto p = make_parser(g);
  auto r = p.parse("x z", 0);
  ASSERT_TRUE(r);
  const auto& f = r.value();
  ASSERT_EQ(f.roots.size(), 1u);
  EXPECT_EQ(testing::forest_text(f),
            "\nTree 0:\n"
            "└─ nt0:EvidenceId(2)\n"
            "   ├─ nt1:EvidenceId(2)\n"
            "   │  └─ nt2:EvidenceId(2)\n"
            "   │     └─ x\n"
            "   └─ z\n");
}

// A nullable nonterminal predicted a second time at the same position and
// context is completed late from the chart, without a second seeding.
TEST(ParserTest, LateCompletionOfNullable) {
  auto g = GrammarBuilder().alt("S", {"N", "N", "'a'"}).alt("N", {}).build();
  auto p = make_parser(g);
  auto r = p.parse("a", 0);
  ASSERT_TRUE(r) << r.error().to_string();
  const auto& f = r.value();
  const auto* alt = f.arena.first_alt_of(*f.arena.node(f.roots[0]));
  ASSERT_EQ(alt->children.size(), 3u);
  EXPECT_TRUE(alt->children[0].is_node());
  EXPECT_EQ(alt->children[0], alt->children[1]);
  // N was finished once: one N node and the S node.
  EXPECT_EQ(f.arena.node_count(), 2u);
}

TEST(ParserTest, TraceLinesOfAParse) {
  auto p = make_parser(parens());
  auto& cfg = engine::debug::thread_config();
  cfg.level = engine::debug::DebugLevel::TRACE;
  cfg.filters = {"fusion_memory"};
  ::testing::internal::CaptureStdout();
  auto r = p.parse("(x)", 0);
  std::string out = ::testing::internal::GetCapturedStdout();
  cfg = engine::debug::DebugConfig{};
  ASSERT_TRUE(r);
  EXPECT_NE(out.find("[TRACE:fusion_memory] typed_parser_materialize roots=1 segments=3 input_len=3\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[TRACE:fusion_memory] parse_arena_snapshot file="), std::string::npos) << out;
}

// A trial parse on a fork leaves the original parser's state alone and
// shares the typing stores.
TEST(ParserTest, ForkIsIndependent) {
  auto p = make_parser(parens());
  ASSERT_TRUE(p.parse("(x)", 0));
  const size_t nodes = p.arena().node_count();
  auto trial = p.fork_for_testing(__FILE__, __LINE__);
  ASSERT_TRUE(trial.parse("((x))", 0));
  EXPECT_EQ(p.input(), "(x)");
  EXPECT_EQ(p.segments().size(), 3u);
  EXPECT_EQ(p.arena().node_count(), nodes);
  const size_t id = trial.runtime().contexts->intern(typing::context::Context().shadow("v", typing::term::Term::top()));
  EXPECT_EQ(p.runtime().contexts->intern(typing::context::Context().shadow("v", typing::term::Term::top())), id);
}

// The chart's hash containers: dense indices in insertion order, lookups
// across growth, and map values that stay put while keys are added.
TEST(ParserTest, FlatTables) {
  using engine::parse::parser::Key;
  engine::parse::parser::KeySet<3> set;
  engine::parse::parser::KeyMap<2, std::vector<size_t>> map;
  std::vector<size_t>& first = map[Key<2>{{7, 7}}];
  first.push_back(1);
  for (size_t i = 0; i < 20000; ++i) {
    auto [idx, added] = set.insert(Key<3>{{i, i * 31, i % 7}});
    ASSERT_TRUE(added);
    ASSERT_EQ(idx, i);
    map[Key<2>{{i, 0}}].push_back(i);
  }
  EXPECT_FALSE(set.insert(Key<3>{{5, 155, 5}}).second);
  EXPECT_EQ(set.find(Key<3>{{19999, 19999 * 31, 19999 % 7}}), 19999u);
  EXPECT_EQ(set.find(Key<3>{{1, 1, 1}}), set.npos);
  EXPECT_EQ(&first, map.find(Key<2>{{7, 7}}));
  EXPECT_EQ(first, std::vector<size_t>{1});
  EXPECT_EQ(map.find(Key<2>{{123, 0}})->front(), 123u);
  EXPECT_EQ(map.find(Key<2>{{123, 1}}), nullptr);
}

// Inputs as deep as they are long: nothing may recurse on them.
TEST(ParserTest, DeepNestedParens) {
  auto p = make_parser(parens());
  std::string text(10000, '(');
  text += 'x';
  text += std::string(10000, ')');
  auto r = p.parse(text, 0);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r.value().is_complete());
  // Tree text grows with the square of the depth; the surface text is linear.
  EXPECT_EQ(surface_of(r.value()).size(), 2 * (2 * 10000 + 1) - 1);
  auto open = p.parse(std::string(10000, '('), 0);
  ASSERT_TRUE(open);
  EXPECT_FALSE(open.value().is_complete());
}

TEST(ParserTest, LongLeftRecursiveList) {
  // A left-recursive list of 100,000 elements.
  auto g = GrammarBuilder().named("w", testing::word_re()).alt("L", {"L", "','", "%w"}).alt("L", {"%w"}).build();
  auto p = make_parser(g);
  std::string text = comma_list(100000);
  auto r = p.parse(text, 0);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r.value().is_complete());
  // One node per prefix, plus the partial one the end phase closes off.
  EXPECT_EQ(r.value().arena.node_count(), 100001u);
  EXPECT_EQ(surface_of(r.value()).size(), 2 * (2 * 100000 - 1) - 1);
}

TEST(ParserTest, LongListOfNodes) {
  // The same list with a node per element: not transparent, so every
  // prefix gets a structural type one level deeper than the last.
  auto g = GrammarBuilder()
               .named("w", testing::word_re())
               .alt("L", {"L", "','", "W"})
               .alt("L", {"W"})
               .alt("W", {"%w"})
               .start("L")
               .build();
  auto p = make_parser(g);
  std::string text = comma_list(100000);
  auto r = p.parse(text, 0);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r.value().is_complete());
  auto ty = p.runtime().evidence_of(r.value().arena.node(r.value().roots[0])->evidence);
  ASSERT_TRUE(ty);
  EXPECT_EQ(ty->label(), "L");
}

TEST(ParserTest, RightRecursiveList) {
  // Right recursion completes every suffix at every position (quadratic
  // in nodes), so it is exercised at a smaller size.
  auto g = GrammarBuilder().named("w", testing::word_re()).alt("L", {"%w", "','", "L"}).alt("L", {"%w"}).build();
  auto p = make_parser(g);
  std::string text = comma_list(300);
  auto r = p.parse(text, 0);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r.value().is_complete());
  text += ",";
  auto r2 = p.parse(text, 0);
  ASSERT_TRUE(r2);
  EXPECT_FALSE(r2.value().is_complete());
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// Rule-less nodes take their evidence from a memo kept across parses: it
// must be what building and interning it afresh gives, over many generated
// inputs (ambiguous sums, shared subtrees, repeated and distinct token
// texts), also after the store dropped its newest entries in between.
TEST(ParserTest, RememberedStructuralEvidenceMatchesPlainPath) {
  auto g = GrammarBuilder()
               .named("n", testing::digits_re())
               .alt("E", {"E", "'+'", "E"})
               .alt("E", {"T"})
               .alt("T", {"'('", "E", "')'"})
               .alt("T", {"%n"})
               .start("E")
               .build();
  auto p = make_parser(g);
  uint64_t seed = 12345;
  auto next = [&] { return (seed = seed * 6364136223846793005ull + 1442695040888963407ull) >> 33; };
  for (int round = 0; round < 200; ++round) {
    std::string text;
    int depth = 0;
    const int terms = 1 + static_cast<int>(next() % 6);
    for (int i = 0; i < terms; ++i) {
      if (i) text += " + ";
      if (next() % 4 == 0) text += "( ", ++depth;
      text += std::to_string(next() % 4);
      if (depth && next() % 2) text += " )", --depth;
    }
    while (depth--) text += " )";
    if (next() % 5 == 0) text += " +";
    // As a trial parse does when it ends.
    auto& store = *p.runtime().evidence;
    if (next() % 3 == 0) store.truncate(store.size() - std::min<size_t>(store.size(), next() % 8));
    auto r = p.parse(text, 0);
    if (!r) continue;
    const auto& arena = p.arena();
    for (size_t id = 0; id < arena.node_count(); ++id) {
      const auto* n = arena.node(id);
      const auto* alt = arena.first_alt_of(*n);
      if (!alt || n->status == NodeStatus::Partial || g.is_transparent(n->nt, alt->alt)) continue;
      engine::parse::parser::Item item;
      item.nt = n->nt;
      item.alt = static_cast<uint16_t>(alt->alt);
      item.dot = static_cast<uint16_t>(alt->children.size());
      item.start = n->start;
      item.end = n->end;
      for (const auto& c : alt->children) item.children.push_back(c);
      ASSERT_EQ(p.structural_evidence_plain(item).evidence, n->evidence) << text << " node " << id;
      ASSERT_EQ(p.structural_evidence(item).evidence, n->evidence) << text << " node " << id;
    }
  }
}

// A node's status comes from the summary its item keeps of the children's
// statuses; it must be what reading the children back gives, for every
// node of many generated inputs: complete, extensible (a word or number at
// the end may grow) and partial (a cut-off literal, a missing symbol).
TEST(ParserTest, NodeStatusMatchesPlainPath) {
  auto g = GrammarBuilder()
               .named("w", testing::word_re())
               .named("n", testing::digits_re())
               .alt("S", {"'let'", "%w", "'='", "E"})
               .alt("S", {"E"})
               .alt("E", {"E", "'+'", "E"})
               .alt("E", {"'('", "E", "')'"})
               .alt("E", {"%n"})
               .alt("E", {"%w"})
               .start("S")
               .build();
  auto p = make_parser(g);
  const std::array<const char*, 9> words = {"let", "le", "x", "12", "+", "(", ")", "=", "ab"};
  uint64_t seed = 777;
  auto next = [&] { return (seed = seed * 6364136223846793005ull + 1442695040888963407ull) >> 33; };
  std::set<NodeStatus> seen;
  for (int round = 0; round < 400; ++round) {
    std::string text = next() % 2 ? "let x = " : "";
    const int n = 1 + static_cast<int>(next() % 7);
    for (int i = 0; i < n; ++i) text += std::string(i ? " " : "") + words[next() % words.size()];
    auto r = p.parse(text, 0);
    if (!r) continue;
    const auto& arena = p.arena();
    for (size_t id = 0; id < arena.node_count(); ++id) {
      const auto* node = arena.node(id);
      const auto* alt = arena.first_alt_of(*node);
      if (!alt) continue;
      engine::parse::parser::Item item;
      item.nt = node->nt;
      item.alt = static_cast<uint16_t>(alt->alt);
      item.dot = static_cast<uint16_t>(alt->children.size());
      item.start = node->start;
      item.end = node->end;
      for (const auto& c : alt->children) item.children.push_back(c);
      ASSERT_EQ(p.node_status_plain_for_testing(item), node->status) << text << " node " << id;
      seen.insert(node->status);
    }
  }
  EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// The item-key set keeps keys in per-position tables, bitmaps for dense
// lanes and a plain set for wide fields; whichever home a key takes, it
// must answer as a plain set does. A set emptied after an earlier round
// (which keeps its tables' storage) answers and counts its bytes as a
// fresh one.
TEST(ParserTest, ItemKeySetAnswersAsAPlainSet) {
  using engine::parse::parser::ItemKey;
  uint64_t seed = 99;
  auto next = [&] { return (seed = seed * 6364136223846793005ull + 1442695040888963407ull) >> 33; };
  engine::parse::parser::ItemKeySet reused;
  for (int round = 0; round < 8; ++round) {
    engine::parse::parser::ItemKeySet set;
    reused.clear();
    if (round % 2) {
      set.set_positions(200 + round);
      reused.set_positions(200 + round);
    }
    std::set<std::array<size_t, 6>> plain;
    auto check = [&](const ItemKey& k) {
      const bool want = plain.insert(k.v).second;
      ASSERT_EQ(set.insert(k), want) << k.v[0] << " " << k.v[1] << " " << k.v[2] << " " << k.v[3] << " " << k.v[4]
                                     << " " << k.v[5];
      ASSERT_EQ(reused.insert(k), want);
      ASSERT_EQ(reused.bytes(), set.bytes());
    };
    for (size_t end = 0; end < 400; ++end) {
      // Pairs that the one-word packing would confuse if a field ran over
      // into the next: both must be added. A first key gives the end's
      // table room, so the pairs meet it with room and no bitmaps.
      if (end % 16 == 3) {
        check(ItemKey{{7, 0, 0, 0, end, 0}});
        const size_t s0 = 1 + next() % end;
        const std::pair<ItemKey, ItemKey> pairs[] = {
            {ItemKey{{1, 2, 3, s0, end, 16}}, ItemKey{{1, 2, 4, s0, end, 0}}},
            {ItemKey{{1, 2, 256, s0, end, 0}}, ItemKey{{1, 3, 0, s0, end, 0}}},
            {ItemKey{{1, 256, 0, s0, end, 0}}, ItemKey{{2, 0, 0, s0, end, 0}}},
            {ItemKey{{4096, 0, 0, s0, end, 0}}, ItemKey{{0, 0, 0, s0, end, 0}}},
            {ItemKey{{1, 2, 3, size_t{UINT32_MAX} + s0, end, 0}}, ItemKey{{1, 2, 3, s0 - 1, end, 1}}},
        };
        for (const auto& [a, b] : pairs) {
          check(a);
          check(b);
        }
      }
      // Dense lanes (one, at times three): every start up to the end, in a
      // shuffled order and twice.
      const size_t lane_nt = next() % 3;
      const size_t lanes = next() % 4 == 0 ? 3 : 1;
      for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i <= end; ++i)
          for (size_t l = 0; l < lanes; ++l)
            check(ItemKey{{lane_nt + l, l, 2, (i * 7919 + pass + l) % (end + 1), end, 0}});
      // Sparse keys, small and wide fields.
      for (int j = 0; j < 40; ++j) {
        const size_t nt = next() % 5 == 0 ? (next() % 2 ? 5000 : 70000) + next() % 3 : next() % 6;
        const size_t ctx = next() % 7 == 0 ? 100 + next() % 3 : next() % 3;
        check(ItemKey{{nt, next() % 3, next() % 4, end ? next() % (end + 1) : 0, end, ctx}});
      }
      // Fields at the edges of the one-word and two-word packings.
      for (int j = 0; j < 8; ++j) {
        const size_t nts[] = {4095, 4096, 0xFFFE, 0xFFFF};
        const size_t alts[] = {255, 256, 4095, 4096};
        const size_t ctxs[] = {15, 16, (size_t{1} << 24) - 1, size_t{1} << 24};
        const size_t starts[] = {0, end, UINT32_MAX - size_t{1}, UINT32_MAX, size_t{UINT32_MAX} + 1};
        check(
            ItemKey{{nts[next() % 4], alts[next() % 4], alts[next() % 4], starts[next() % 5], end, ctxs[next() % 4]}});
      }
    }
    EXPECT_EQ(set.size(), plain.size());
    EXPECT_EQ(reused.size(), plain.size());
  }
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// The classification cache answers as a plain map does, in its dense array
// and past it (segments beyond the array's reach go to the map); emptied,
// it forgets every kind.
TEST(ParserTest, KindCacheMatchesAPlainMap) {
  std::mt19937 rng(17);
  engine::parse::parser::KindCache cache;
  for (size_t terminals : {size_t{1}, size_t{3}, size_t{1000}, size_t{3}}) {
    cache.clear();
    std::map<std::pair<size_t, size_t>, uint8_t> model;
    for (int step = 0; step < 20000; ++step) {
      const size_t t = rng() % terminals;
      const size_t seg = rng() % 2 ? rng() % 64 : rng() % (size_t{1} << 24);
      auto it = model.find({t, seg});
      ASSERT_EQ(cache.get(t, seg), it == model.end() ? 0 : it->second) << terminals << " " << t << " " << seg;
      if (it == model.end()) {
        const uint8_t kind = static_cast<uint8_t>(1 + rng() % 4);
        cache.set(t, seg, kind, terminals);
        model[{t, seg}] = kind;
      }
    }
  }
}

}  // namespace
}  // namespace tavrel
