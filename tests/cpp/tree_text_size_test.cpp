// The tree text's extent (bytes, code points, widest code point) from
// per-node sums (TreeTextSizer) and by walking its lines, against the text
// itself at every budget around its size; sums remembered while a forest
// grows; and the forests the sums leave to the walk.
#include "engine/structure/tree_text_size.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/structure/ast.h"
#include "parse_fixture.h"
#include "support/utf8.h"
#include "tree_text_languages.h"

namespace tavrel {
namespace {

namespace ast = engine::structure::ast;
using ast::TextExtent;
using ast::TreeTextSizer;
using engine::parse::arena::ArenaChild;
using engine::parse::arena::ArenaNode;
using engine::parse::arena::Lexeme;
using engine::parse::arena::PackedAlt;
using engine::parse::arena::ParseArena;
using Kind = TreeTextSizer::Sized::Kind;

TextExtent extent_of(const std::string& text) {
  TextExtent e;
  e.bytes = text.size();
  support::utf8::for_each(text, [&](char32_t c, size_t, size_t) {
    ++e.chars;
    if (c >= 0x80) e.widest = std::max<uint32_t>(e.widest, c);
  });
  return e;
}

// Every way of sizing `forest` agrees with its text at budgets around it;
// whether the sums decided.
bool check_sizes(const ast::FusionAST& f, const std::string& what) {
  const std::string text = testing::forest_text(f);
  const TextExtent want = extent_of(text);
  const size_t size = text.size();
  bool summed = true;
  for (size_t budget : {size + 1000, size, size - 1, size / 2}) {
    const bool fits = budget >= size;
    const std::string at = what + " budget " + std::to_string(budget);
    const auto walked = ast::tree_text_size_by_walk(f.arena, f.segments, f.roots, budget);
    EXPECT_EQ(walked.has_value(), fits) << at;
    if (walked) {
      EXPECT_EQ(*walked, want) << at;
    }
    EXPECT_EQ(ast::size_tree_text(f.arena, f.segments, f.roots, budget), walked) << at;
    // Sums of the first half of the nodes are remembered from the first
    // call and give the same answers in the second.
    TreeTextSizer sizer;
    sizer.keep(f.arena.node_count() / 2);
    for (int call = 0; call < 2; ++call) {
      const auto sized = sizer.size(f.arena, f.segments, f.roots, budget);
      if (sized.kind == Kind::Unknown) {
        summed = false;
        continue;
      }
      EXPECT_EQ(sized.kind, fits ? Kind::Fits : Kind::TooLarge) << at;
      if (fits) {
        EXPECT_EQ(sized.extent, want) << at;
      }
      EXPECT_EQ(sizer.total(f.arena, f.segments, f.roots, budget), fits ? std::optional(size) : std::nullopt) << at;
    }
  }
  return summed;
}

TEST(TreeTextSize, SumsAndWalkMatchTheText) {
  size_t summed = 0;
  const size_t forests = testing::for_each_tree_text_forest(
      31, 30, [&](const ast::FusionAST& f, const std::string& what) { summed += check_sizes(f, what); });
  EXPECT_GT(forests, 100u);
  // The parser puts children before their parents.
  EXPECT_EQ(summed, forests);
}

Lexeme tok(uint32_t i) { return Lexeme{i, i + 1, 0, 1}; }

ArenaNode node(uint32_t nt, uint32_t evidence) {
  ArenaNode n;
  n.nt = nt;
  n.evidence = evidence;
  return n;
}

std::vector<engine::grammar::Segment> segments(size_t count) {
  std::vector<engine::grammar::Segment> out;
  for (size_t i = 0; i < count; ++i) out.push_back({"s" + std::to_string(i) + "\xC3\xA9", 0, 0, i});
  return out;
}

ast::FusionAST hand_built(ParseArena arena, std::vector<size_t> roots, size_t count) {
  return ast::FusionAST(testing::must_load("S ::= 'x'\n"), std::move(arena), segments(count), std::move(roots), "");
}

TEST(TreeTextSize, RememberedSumsServeAForestThatGrows) {
  // A chart kept for a mask's resumed trials: nodes below `keep` stay, and
  // each trial pushes its own above them (the last trial's are dropped).
  ParseArena arena;
  size_t prev = arena.push_node(node(0, 1), {PackedAlt{{ArenaChild::of_terminal(tok(0))}}});
  for (uint32_t i = 1; i < 40; ++i)
    prev = arena.push_node(node(i % 3, i * 7),
                           {PackedAlt{{ArenaChild::of_node(prev), ArenaChild::of_terminal(tok(i % 5))}}});
  TreeTextSizer sizer;
  sizer.keep(arena.node_count());
  ASSERT_TRUE(sizer.total(arena, segments(5), {prev}, ast::kTreeTextBudget));
  for (uint32_t trial = 0; trial < 3; ++trial) {
    ParseArena grown = arena.snapshot(__FILE__, __LINE__);
    size_t top = prev;
    for (uint32_t i = 0; i <= trial; ++i)
      top = grown.push_node(node(9, 100 + trial),
                            {PackedAlt{{ArenaChild::of_terminal(tok(5 + i)), ArenaChild::of_node(top)}}});
    const ast::FusionAST f = hand_built(std::move(grown), {top, prev}, 5 + trial + 1);
    const auto sized = sizer.size(f.arena, f.segments, f.roots, ast::kTreeTextBudget);
    ASSERT_EQ(sized.kind, Kind::Fits) << trial;
    EXPECT_EQ(sized.extent, extent_of(testing::forest_text(f))) << trial;
  }
}

TEST(TreeTextSize, ForestsTheSumsLeaveToTheWalk) {
  // A child that does not come before its parent: the sums cannot tell.
  ParseArena arena;
  const size_t parent = arena.push_node(node(0, 0), {PackedAlt{{ArenaChild::of_node(1)}}});
  arena.push_node(node(1, 2), {PackedAlt{{ArenaChild::of_terminal(tok(0))}}});
  const ast::FusionAST odd = hand_built(std::move(arena), {parent}, 1);
  TreeTextSizer sizer;
  EXPECT_EQ(sizer.size(odd.arena, odd.segments, odd.roots, ast::kTreeTextBudget).kind, Kind::Unknown);
  EXPECT_FALSE(sizer.total(odd.arena, odd.segments, odd.roots, ast::kTreeTextBudget));
  EXPECT_EQ(ast::size_tree_text(odd.arena, odd.segments, odd.roots, ast::kTreeTextBudget),
            extent_of(testing::forest_text(odd)));

  // A right-recursive list keeps a node per span: too many to sum.
  std::string input = "x";
  for (int i = 0; i < 300; ++i) input += " x";
  engine::synth::Synthesizer s(testing::must_load("R ::= 'x' R | 'x'\n"), input);
  auto list = s.parse_with({});
  ASSERT_TRUE(list) << list.error();
  EXPECT_FALSE(ast::tree_text_sums_serve(list->arena, list->segments));
  check_sizes(*list, "300 x");
}

TEST(TreeTextSize, RootsPastTheArenaAndTextThatIsNotUtf8) {
  testing::OddForests odd = testing::odd_forests();
  ASSERT_NE(testing::forest_text(odd.past_arena).find("Tree 0:\n└─ ?\n"), std::string::npos);
  EXPECT_TRUE(check_sizes(odd.past_arena, "root past the arena"));

  // Bytes that are not UTF-8 count as bytes; the extent says so.
  const ast::FusionAST& broken = odd.not_utf8;
  const size_t bytes = testing::forest_text(broken).size();
  for (const auto& sized : {ast::size_tree_text(broken.arena, broken.segments, broken.roots, bytes),
                            ast::tree_text_size_by_walk(broken.arena, broken.segments, broken.roots, bytes)}) {
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->bytes, bytes);
    EXPECT_FALSE(sized->utf8);
  }
  EXPECT_FALSE(ast::size_tree_text(broken.arena, broken.segments, broken.roots, bytes - 1));
}

}  // namespace
}  // namespace tavrel
