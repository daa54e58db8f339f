// Resource bounds of one parse and of tree text: inputs whose forest or
// text would outgrow memory fail cleanly, linear inputs stay far inside
// the bounds, and results within the bounds are unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/parse/parser.h"
#include "engine/structure/ast.h"
#include "engine/synth/synthesizer.h"
#include "parse_fixture.h"
#include "semantics/runtime.h"

namespace tavrel {
namespace {

using engine::parse::TypedParser;
using engine::structure::ast::FusionAST;
using engine::structure::ast::forest_tree_text;
using testing::GrammarBuilder;

TypedParser make_parser(const engine::grammar::SPG& g) {
  return TypedParser(g, semantics::runtime::TypingRuntime(g));
}

engine::grammar::SPG right_list() {
  return GrammarBuilder().named("w", testing::word_re()).alt("L", {"%w", "','", "L"}).alt("L", {"%w"}).build();
}
engine::grammar::SPG left_list() {
  return GrammarBuilder().named("w", testing::word_re()).alt("L", {"L", "','", "%w"}).alt("L", {"%w"}).build();
}
engine::grammar::SPG parens() {
  return GrammarBuilder().alt("E", {"'('", "E", "')'"}).alt("E", {"'x'"}).build();
}

std::string list_text(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += i ? ",a" : "a";
  return text;
}

// A node per (start, end) pair: 50 million nodes, stopped at the memory
// bound.
TEST(ParseLimitsTest, LongRightRecursiveListFailsCleanly) {
  auto p = make_parser(right_list());
  const std::string text = list_text(10000);
  auto r = p.parse(text, 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "parse too large: more than 1073741824 bytes at input length 19999");
  // Checked at every step; one table doubling may pass it before the check.
  EXPECT_LE(p.arena().bytes() + p.tables().bytes(), 2 * p.limits().max_bytes);
  // The parser stays usable.
  auto small = p.parse(list_text(3), 0);
  ASSERT_TRUE(small);
  EXPECT_TRUE(small.value().is_complete());
}

TEST(ParseLimitsTest, SynthesizerReportsTheBound) {
  engine::synth::Synthesizer s(right_list(), list_text(10000));
  s.set_limits({.max_nodes = 1000});
  auto r = s.ast();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Parse error: parse too large: more than 1000 nodes at input length 19999");
  s.set_limits({.max_nodes = 100000});
  s.set_input(list_text(200));
  ASSERT_TRUE(s.ast());
}

TEST(ParseLimitsTest, StepBound) {
  auto p = make_parser(left_list());
  p.set_limits({.max_steps = 1000});
  auto r = p.parse(list_text(1000), 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "parse too large: more than 1000 steps at input length 1999");
  // Reached in the end phase: an unfinished list closes off a chain of
  // partial nodes there.
  p.set_limits({.max_steps = 5 * 200 + 4});
  EXPECT_TRUE(p.parse(list_text(200), 0));
  auto open = p.parse(list_text(200) + ",", 0);
  ASSERT_FALSE(open);
  EXPECT_EQ(open.error().to_string(), "parse too large: more than 1004 steps at input length 400");
}

// The byte bound gives one verdict for one input whatever the parser ran
// before: the least bound a parse passes on a new parser is the least it
// passes on a parser whose tables kept the storage of a larger parse, or of
// one stopped by the bound, and one byte less fails alike, at the same step
// and with the same text.
TEST(ParseLimitsTest, ByteVerdictIsTheSameWhateverRanBefore) {
  struct Case {
    engine::grammar::SPG grammar;
    std::string text;
    std::string larger;
  };
  const Case cases[] = {
      {right_list(), list_text(40), list_text(300)},
      {left_list(), list_text(60), list_text(2000)},
      {parens(), "( ( ( x ) ) )", std::string(500, '(') + "x" + std::string(500, ')')},
      {parens(), "( ( x", std::string(800, '(')},
  };
  for (const Case& c : cases) {
    auto passes = [&](TypedParser& p, size_t max_bytes) {
      p.set_limits({.max_bytes = max_bytes});
      return p.parse(c.text, 0).ok();
    };
    auto fresh = make_parser(c.grammar);
    ASSERT_TRUE(passes(fresh, size_t{1} << 30));
    size_t lo = 0, hi = fresh.arena().bytes() + fresh.tables().bytes();  // fails at lo, passes at hi
    while (hi - lo > 1) {
      const size_t mid = lo + (hi - lo) / 2;
      (passes(fresh, mid) ? hi : lo) = mid;
    }
    fresh.set_limits({.max_bytes = lo});
    const auto want = fresh.parse(c.text, 0);
    ASSERT_FALSE(want);
    EXPECT_EQ(want.error().to_string(),
              "parse too large: more than " + std::to_string(lo) + " bytes at input length " +
                  std::to_string(c.text.size()));
    const size_t steps = fresh.steps();

    for (const size_t before : {size_t{1} << 30, hi / 2}) {  // the larger parse passes, or stops at the bound
      auto reused = make_parser(c.grammar);
      reused.set_limits({.max_bytes = before});
      (void)reused.parse(c.larger, 0);
      EXPECT_TRUE(passes(reused, hi)) << c.text;
      reused.set_limits({.max_bytes = lo});
      const auto got = reused.parse(c.text, 0);
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error().to_string(), want.error().to_string());
      EXPECT_EQ(reused.steps(), steps) << c.text;
    }
  }
}

// Texts resumed after one shared prefix count alike whatever was resumed
// before: a text checked after a longer one (which made item tables for
// more positions) and after one stopped by the byte bound counts the bytes
// and steps it counts first, and under the bound that stopped the other
// fails alike.
TEST(ParseLimitsTest, ResumedTextsCountAlikeWhateverCameBefore) {
  auto p = make_parser(right_list());
  const std::string prefix = list_text(20) + ",";
  auto segments = [&](const std::string& text) { return p.grammar().tokenizer->tokenize(text).value(); };
  const auto settled_all = segments(prefix);
  const std::vector<engine::grammar::Segment> settled(settled_all.begin(), settled_all.end() - 1);
  ASSERT_FALSE(p.open_prefix(prefix, settled, 0));
  size_t counted = 0;
  auto resume = [&](const std::string& tail, size_t max_bytes) {
    const std::string text = prefix + tail;
    const auto all = segments(text);
    p.set_limits({.max_bytes = max_bytes});
    auto err = p.check_resumed(text, std::vector<engine::grammar::Segment>(all.begin() + settled.size(), all.end()),
                               nullptr);
    counted = p.arena().bytes() + p.tables().bytes();
    const std::string out = (err ? err->to_string() : "ok") + " bytes " + std::to_string(counted) + " steps " +
                            std::to_string(p.steps());
    p.rewind_resumed();
    return out;
  };
  const size_t unbounded = size_t{1} << 30;
  const std::string first = resume("a,a", unbounded);
  EXPECT_EQ(first.rfind("ok", 0), 0u) << first;
  const size_t bound = counted - 1;
  const std::string first_bounded = resume("a,a", bound);
  EXPECT_NE(first_bounded.find("parse too large"), std::string::npos) << first_bounded;
  EXPECT_EQ(resume(list_text(200), unbounded).rfind("ok", 0), 0u);
  EXPECT_EQ(resume("a,a", unbounded), first);
  EXPECT_NE(resume(list_text(200), bound).find("parse too large"), std::string::npos);
  EXPECT_EQ(resume("a,a", bound), first_bounded);
  EXPECT_EQ(resume("a,a", unbounded), first);
}

// Items keep positions in 28 bits: longer inputs are refused before any
// item is made, here under a lowered bound.
TEST(ParseLimitsTest, SegmentBound) {
  auto p = make_parser(left_list());
  EXPECT_EQ(p.limits().max_segments, engine::parse::parser::kMaxSegments);
  p.set_limits({.max_segments = 8});
  EXPECT_TRUE(p.parse(list_text(4), 0));  // 7 segments
  auto r = p.parse(list_text(5), 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "parse too large: more than 7 segments at input length 9");
  // A bound past the codes counts as theirs.
  p.set_limits({.max_segments = SIZE_MAX});
  auto small = p.parse(list_text(3), 0);
  ASSERT_TRUE(small);
  EXPECT_TRUE(small.value().is_complete());
}

// Linear inputs as long as the quality bar names stay far inside the bounds.
TEST(ParseLimitsTest, LinearInputsStayWellInside) {
  struct Case {
    engine::grammar::SPG grammar;
    std::string text;
  };
  const Case cases[] = {
      {left_list(), list_text(100000)},
      {parens(), std::string(10000, '(') + "x" + std::string(10000, ')')},
      {parens(), std::string(10000, '(')},
  };
  for (const auto& c : cases) {
    auto p = make_parser(c.grammar);
    auto r = p.parse(c.text, 0);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_LT(p.arena().node_count() * 10, p.limits().max_nodes);
    EXPECT_LT(p.steps() * 10, p.limits().max_steps);
  }
}

// Within the bounds a right-recursive list parses as before: every suffix
// is a node from every element on.
TEST(ParseLimitsTest, RightRecursiveListWithinBounds) {
  auto p = make_parser(right_list());
  auto r = p.parse(list_text(500), 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value().arena.node_count(), 500u * 501u / 2u + 500u);
  EXPECT_TRUE(r.value().is_complete());
}

// The forest shares the parser's nodes; a later parse must not touch them.
TEST(ParseLimitsTest, ForestOutlivesLaterParses) {
  auto p = make_parser(parens());
  auto first = p.parse("((x))", 0);
  ASSERT_TRUE(first);
  const std::string before = testing::forest_text(first.value());
  FusionAST copy = first.value();
  ASSERT_TRUE(p.parse("(((x)))", 0));
  ASSERT_TRUE(p.parse("x", 0));
  EXPECT_EQ(testing::forest_text(first.value()), before);
  EXPECT_EQ(testing::forest_text(copy), before);
  EXPECT_EQ(first.value().arena.node_count(), 3u);
  EXPECT_EQ(p.arena().node_count(), 1u);
}

TEST(TreeTextTest, MatchesTheRootsTextsWithinBudget) {
  // Two roots: a complete one and a partial one.
  auto g = GrammarBuilder().alt("S", {"'a'"}).alt("S", {"'a'", "'b'"}).build();
  auto p = make_parser(g);
  auto r = p.parse("a", 0);
  ASSERT_TRUE(r);
  ASSERT_EQ(r.value().roots.size(), 2u);
  const std::string expected = testing::forest_text(r.value());
  EXPECT_EQ(expected, "\nTree 0:\n└─ nt0:EvidenceId(2)\n   └─ a\n\nTree 1:\n└─ nt0:EvidenceId(2)\n   └─ a\n");
  auto t = forest_tree_text(r.value());
  ASSERT_TRUE(t);
  EXPECT_EQ(t.value(), expected);
  // The budget is inclusive; one byte less fails at a line, another byte
  // less fails at a header.
  EXPECT_TRUE(forest_tree_text(r.value(), expected.size()));
  auto over = forest_tree_text(r.value(), expected.size() - 1);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "tree text too large: more than " + std::to_string(expected.size() - 1) + " bytes");
  EXPECT_FALSE(forest_tree_text(r.value(), 0));
  FusionAST none = r.value();
  none.roots.clear();
  EXPECT_EQ(forest_tree_text(none, 0).value(), "");
}

TEST(TreeTextTest, DeepNestingMatchesToString) {
  auto p = make_parser(parens());
  auto r = p.parse(std::string(300, '(') + "x" + std::string(300, ')'), 0);
  ASSERT_TRUE(r);
  auto t = forest_tree_text(r.value());
  ASSERT_TRUE(t);
  EXPECT_EQ(t.value(), testing::forest_text(r.value()));
  // Lines of both connectors and both prefix kinds.
  EXPECT_NE(t.value().find("│  │  ├─ ("), std::string::npos);
  EXPECT_NE(t.value().find("│  └─ )"), std::string::npos);
}

// 100,000 levels: the text would be tens of GB. 10,000 nested parentheses
// still fit.
TEST(TreeTextTest, VeryDeepForestFailsCleanly) {
  auto p = make_parser(left_list());
  auto r = p.parse(list_text(100000), 0);
  ASSERT_TRUE(r);
  auto t = forest_tree_text(r.value());
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error(), "tree text too large: more than 1073741824 bytes");
  std::string sink;
  auto st = r.value().node(r.value().roots[0]).fmt_tree(sink, "", true, 1 << 20);
  ASSERT_FALSE(st);
  EXPECT_LE(sink.size(), size_t{1} << 20);
  EXPECT_EQ(sink.back(), '\n');

  auto parens_parser = make_parser(parens());
  auto nested = parens_parser.parse(std::string(10000, '(') + "x" + std::string(10000, ')'), 0);
  ASSERT_TRUE(nested);
  auto text = forest_tree_text(nested.value());
  ASSERT_TRUE(text);
  EXPECT_EQ(text.value().size(), 750495046u);
}

}  // namespace
}  // namespace tavrel
