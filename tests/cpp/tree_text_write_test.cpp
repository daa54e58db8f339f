// The tree text's writers, which copy each line's indentation from the
// line before: the UTF-8 text (forest_tree_text) and the code-point units
// of a Python str (write_tree_text), against the plain writer
// (FusionNode::fmt_tree, level by level) over generated forests, deep and
// large forests and the odd ones; and the walk-order property the copying
// rests on (shared_levels).
#include "engine/structure/tree_text_write.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/structure/tree_text_size.h"
#include "engine/structure/tree_text_walk.h"
#include "parse_fixture.h"
#include "support/utf8.h"
#include "tree_text_languages.h"

namespace tavrel {
namespace {

namespace ast = engine::structure::ast;

std::vector<char32_t> decoded(const std::string& text) {
  std::vector<char32_t> out;
  support::utf8::for_each(text, [&](char32_t c, size_t, size_t) { out.push_back(c); });
  return out;
}

// The units written with exactly the room the text takes; with a unit
// less or more, refused, and nothing written past the room given.
template <class Unit>
std::vector<char32_t> written(const ast::FusionAST& forest, size_t chars) {
  std::vector<Unit> units(chars + 1, Unit{0x5A});
  if (chars) {
    EXPECT_FALSE(ast::write_tree_text(forest, units.data(), chars - 1));
    EXPECT_EQ(units[chars - 1], Unit{0x5A});
  }
  EXPECT_FALSE(ast::write_tree_text(forest, units.data(), chars + 1));
  units.assign(chars + 1, Unit{0x5A});
  EXPECT_TRUE(ast::write_tree_text(forest, units.data(), chars));
  EXPECT_EQ(units.back(), Unit{0x5A});
  return std::vector<char32_t>(units.begin(), units.end() - 1);
}

// Every writer gives the plain writer's text, in each unit that holds it.
void check_writers(const ast::FusionAST& forest, const std::string& what) {
  const std::string want = testing::forest_text(forest);
  auto text = ast::forest_tree_text(forest);
  ASSERT_TRUE(text) << what << ": " << text.error();
  EXPECT_EQ(*text, want) << what;
  const std::vector<char32_t> chars = decoded(want);
  const auto sized = ast::size_tree_text(forest.arena, forest.segments, forest.roots, ast::kTreeTextBudget);
  ASSERT_TRUE(sized) << what;
  ASSERT_EQ(sized->chars, chars.size()) << what;
  EXPECT_EQ(written<uint32_t>(forest, chars.size()), chars) << what;
  if (sized->widest < 0x10000) {
    EXPECT_EQ(written<uint16_t>(forest, chars.size()), chars) << what;
  }
  if (sized->widest < 0x100) {
    EXPECT_EQ(written<uint8_t>(forest, chars.size()), chars) << what;
  }
}

TEST(TreeTextWrite, WritersMatchThePlainWriterOnGeneratedForests) {
  EXPECT_GT(testing::for_each_tree_text_forest(7, 30, check_writers), 100u);
}

TEST(TreeTextWrite, DeepAndLargeForests) {
  // Left and right recursion, nested parentheses: long runs of lines whose
  // indentation is copied from the line before; and left recursion over
  // 1,500 tokens: three trees of millions of code points.
  std::mt19937 rng(11);
  std::string arith = "1";
  for (int i = 0; i < 750; ++i) arith += std::string(" ") + "+-*/"[rng() % 4] + " " + std::to_string(rng() % 100);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"L ::= L ',' 'x' | 'x'\n", "x , x , x , x , x , x , x , x , x , x"},
      {"R ::= 'x' ',' R | 'x'\n", "x , x , x , x , x , x , x , x , x , x"},
      {"E ::= '(' E ')' | 'x'\n", "( ( ( ( ( ( x ) ) ) ) ) )"},
      {"E ::= E '+' E | '(' E ')' | /[a-z]+/\n", "a + ( b + c ) + ( ( d ) + e ) + f"},
      {"F ::= '(' E ')' | /[0-9]+/\nT ::= T '*' F | T '/' F | F\nE ::= E '+' T | E '-' T | T\n", arith},
  };
  for (const auto& [grammar, input] : cases) {
    engine::synth::Synthesizer s(testing::must_load(grammar), input);
    auto forest = s.parse_with({});
    ASSERT_TRUE(forest) << forest.error();
    check_writers(*forest, input.substr(0, 40));
  }
}

TEST(TreeTextWrite, RootsPastTheArenaAndTextThatIsNotUtf8) {
  const testing::OddForests odd = testing::odd_forests();
  check_writers(odd.past_arena, "root past the arena");
  // Code points need UTF-8; the UTF-8 text is the bytes as they are.
  EXPECT_EQ(ast::forest_tree_text(odd.not_utf8).value(), testing::forest_text(odd.not_utf8));
  std::vector<uint32_t> units(1000, 0x5A);
  EXPECT_FALSE(ast::write_tree_text(odd.not_utf8, units.data(), units.size()));
}

// Records each line's depth and levels as the walk hands them out.
struct LevelRecorder {
  static constexpr bool kLevels = true;
  std::vector<std::vector<uint8_t>> lines;
  bool line(const ast::TreeLine& line) {
    lines.emplace_back(line.levels, line.levels + line.depth);
    size_t bars = 0;
    for (const uint8_t l : lines.back()) bars += l;
    EXPECT_EQ(line.bars, bars);
    EXPECT_EQ(line.bar, line.depth && lines.back().back());
    return true;
  }
};

void check_shared_levels(const ast::FusionAST& forest, const std::string& what) {
  ast::TreeWalk walk(forest.arena);
  for (const size_t root : forest.roots) {
    LevelRecorder rec;
    ASSERT_TRUE(walk.tree(root, true, rec));
    ASSERT_FALSE(rec.lines.empty());
    EXPECT_EQ(rec.lines[0].size(), 0u) << what;
    for (size_t i = 1; i < rec.lines.size(); ++i) {
      const auto& prev = rec.lines[i - 1];
      const auto& cur = rec.lines[i];
      ASSERT_LE(cur.size(), prev.size() + 1) << what << " line " << i;
      const size_t shared = ast::shared_levels(prev.size(), cur.size());
      EXPECT_TRUE(std::equal(cur.begin(), cur.begin() + static_cast<std::ptrdiff_t>(shared), prev.begin()))
          << what << " line " << i;
    }
  }
}

TEST(TreeTextWrite, EachLineSharesItsIndentationWithTheLineBefore) {
  EXPECT_EQ(ast::shared_levels(4, 5), 4u);
  EXPECT_EQ(ast::shared_levels(7, 5), 5u);
  EXPECT_EQ(ast::shared_levels(5, 5), 5u);
  EXPECT_GT(testing::for_each_tree_text_forest(5, 20, check_shared_levels), 60u);
}

}  // namespace
}  // namespace tavrel
