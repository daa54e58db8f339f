// Tree text in code-point units: the extent from per-node sums and from the
// walk, and the units written in one walk and in pieces side by side,
// against forest_tree_text decoded, over
// generated forests of every test language, words of every UTF-8 width and
// an ambiguous grammar.
#include "engine/structure/tree_text_units.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "engine/synth/synthesizer.h"
#include "support/utf8.h"
#include "synth_languages.h"

namespace tavrel {
namespace {

using testing::Language;
namespace ast = engine::structure::ast;
using Kind = ast::TreeTextExtentResult::Kind;

std::vector<Language> text_languages() {
  std::vector<Language> out = testing::languages();
  // Words of one to four bytes per character, long ASCII runs among them.
  out.push_back({"words",
                 testing::must_load("W ::= /\\S+/\nS ::= S W | W\n"),
                 {},
                 {"a", "\xC3\xA9", "\xC3\xBF", "\xC4\x80", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x98\x80",
                  "abcdefghijklmnopq", "a\xF0\x9F\x98\x80\xC3\xA9",
                  "\xC3\xA9"
                  "1234567890abcdef\xC3\xA9"}});
  out.push_back({"ambiguous", testing::must_load("S ::= S S | S '+' S | 'a' | /[0-9]+/\n"), {}, {"a", "+", "7"}});
  return out;
}

std::vector<char32_t> decoded(const std::string& text) {
  std::vector<char32_t> out;
  support::utf8::for_each(text, [&](char32_t c, size_t, size_t) { out.push_back(c); });
  return out;
}

template <class Unit>
std::vector<char32_t> written(const ast::FusionAST& forest, size_t chars) {
  std::vector<Unit> units(chars + 1, Unit{0x5A});
  // Room for one unit less or more than the text: refused, and nothing is
  // written past the room given.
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

// The text written in pieces side by side, against `want`; with the wrong
// room, refused without writing past it. False when some count of pieces
// was not taken (the sums did not serve).
template <class Unit>
bool written_in_pieces(const ast::FusionAST& forest, const std::vector<char32_t>& want, const std::string& what,
                       std::initializer_list<size_t> counts) {
  const size_t chars = want.size();
  ast::TreeTextSums sums;
  if (!ast::tree_text_sums(forest, sums)) return false;
  bool taken = true;
  for (size_t pieces : counts) {
    std::vector<Unit> units(chars + 1, Unit{0x5A});
    if (chars) {
      EXPECT_FALSE(ast::write_tree_text_in_pieces(forest, sums, units.data(), chars - 1, pieces)) << what;
      EXPECT_EQ(units[chars - 1], Unit{0x5A}) << what;
    }
    EXPECT_FALSE(ast::write_tree_text_in_pieces(forest, sums, units.data(), chars + 1, pieces)) << what;
    units.assign(chars + 1, Unit{0x5A});
    if (ast::write_tree_text_in_pieces(forest, sums, units.data(), chars, pieces)) {
      EXPECT_EQ(units.back(), Unit{0x5A});
      EXPECT_EQ(std::vector<char32_t>(units.begin(), units.end() - 1), want) << what << " in " << pieces << " pieces";
    } else {
      taken = false;
    }
  }
  return taken;
}

// Whether the sums decided the extent (rather than leaving it to the walk).
bool check_forest(const ast::FusionAST& forest, const std::string& what) {
  auto text = ast::forest_tree_text(forest);
  EXPECT_TRUE(text) << text.error();
  if (!text) return false;
  const std::vector<char32_t> want = decoded(*text);
  ast::TreeTextExtent extent;
  extent.bytes = text->size();
  extent.chars = want.size();
  for (char32_t c : want)
    if (c >= 0x80) extent.widest = std::max<uint32_t>(extent.widest, c);
  const size_t size = text->size();
  for (size_t budget : {size + 1000, size, size - 1, size / 2}) {
    const auto walked = ast::tree_text_extent_by_walk(forest, budget);
    const auto summed = ast::tree_text_extent(forest, budget);
    const Kind want_kind = budget >= size ? Kind::Fits : Kind::TooLarge;
    EXPECT_EQ(walked.kind, want_kind) << what << " budget " << budget;
    EXPECT_TRUE(summed.kind == want_kind || summed.kind == Kind::Unknown) << what << " budget " << budget;
    for (const auto& got : {walked, summed}) {
      if (got.kind != Kind::Fits) continue;
      EXPECT_EQ(got.extent.bytes, extent.bytes) << what;
      EXPECT_EQ(got.extent.chars, extent.chars) << what;
      EXPECT_EQ(got.extent.widest, extent.widest) << what;
    }
  }
  EXPECT_EQ(written<uint32_t>(forest, want.size()), want) << what;
  const bool sums = ast::tree_text_extent(forest, size).kind == Kind::Fits;
  // Pieces are placed by the sums: taken wherever they serve.
  EXPECT_EQ(written_in_pieces<uint32_t>(forest, want, what, {1, 2, 3, 7}), sums) << what;
  if (extent.widest < 0x10000) {
    EXPECT_EQ(written<uint16_t>(forest, want.size()), want) << what;
    written_in_pieces<uint16_t>(forest, want, what, {4});
  }
  if (extent.widest < 0x100) {
    EXPECT_EQ(written<uint8_t>(forest, want.size()), want) << what;
    written_in_pieces<uint8_t>(forest, want, what, {4});
  }
  return sums;
}

TEST(TreeTextUnits, MatchTheTreeTextOnGeneratedForests) {
  std::mt19937 rng(7);
  size_t compared = 0, summed = 0;
  for (Language& lang : text_languages()) {
    engine::synth::Synthesizer s(lang.grammar, "");
    for (int round = 0; round < 40; ++round) {
      testing::set_random_live_input(s, lang, rng);
      auto forest = s.parse_with(lang.ctx);
      if (!forest) continue;
      summed += check_forest(*forest, lang.name + " '" + s.input + "'");
      ++compared;
    }
  }
  EXPECT_GT(compared, 80u);
  EXPECT_GT(summed, compared / 2);
}

TEST(TreeTextUnits, DeepForestsCopyTheirIndentation) {
  // Left and right recursion, nested parentheses: long runs of lines whose
  // indentation the writer copies from the line before.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"L ::= L ',' 'x' | 'x'\n", "x , x , x , x , x , x , x , x , x , x"},
      {"R ::= 'x' ',' R | 'x'\n", "x , x , x , x , x , x , x , x , x , x"},
      {"E ::= '(' E ')' | 'x'\n", "( ( ( ( ( ( x ) ) ) ) ) )"},
      {"E ::= E '+' E | '(' E ')' | /[a-z]+/\n", "a + ( b + c ) + ( ( d ) + e ) + f"},
  };
  for (const auto& [grammar, input] : cases) {
    engine::synth::Synthesizer s(testing::must_load(grammar), input);
    auto forest = s.parse_with({});
    ASSERT_TRUE(forest) << forest.error();
    check_forest(*forest, input);
  }
}

TEST(TreeTextUnits, LargeTextsAreWrittenInPiecesAsInOneWalk) {
  // Left recursion over 1,500 tokens: three trees, millions of units, deep
  // indentation at every cut.
  engine::synth::Synthesizer s(testing::must_load("F ::= '(' E ')' | /[0-9]+/\n"
                                                  "T ::= T '*' F | T '/' F | F\n"
                                                  "E ::= E '+' T | E '-' T | T\n"),
                               "");
  std::mt19937 rng(11);
  std::string input = "1";
  for (int i = 0; i < 750; ++i) input += std::string(" ") + "+-*/"[rng() % 4] + " " + std::to_string(rng() % 100);
  s.set_input(input);
  auto forest = s.parse_with({});
  ASSERT_TRUE(forest) << forest.error();
  const auto sized = ast::tree_text_extent(*forest, ast::kTreeTextBudget);
  ASSERT_EQ(sized.kind, Kind::Fits);
  const size_t chars = sized.extent.chars;
  ASSERT_GT(ast::tree_text_pieces(chars), 1u);
  ast::TreeTextSums sums;
  ASSERT_TRUE(ast::tree_text_sums(*forest, sums));
  std::vector<uint16_t> one(chars), parts(chars);
  ASSERT_TRUE(ast::write_tree_text(*forest, one.data(), chars));
  for (size_t pieces : {size_t{2}, ast::tree_text_pieces(chars), size_t{16}}) {
    std::fill(parts.begin(), parts.end(), uint16_t{0});
    ASSERT_TRUE(ast::write_tree_text_in_pieces(*forest, sums, parts.data(), chars, pieces)) << pieces;
    EXPECT_TRUE(parts == one) << pieces << " pieces";
  }
}

TEST(TreeTextUnits, ForestsOfManyNodesPerSegmentAreWalked) {
  // A right-recursive list keeps a node per span: too many for the sums.
  std::string input = "x";
  for (int i = 0; i < 300; ++i) input += " x";
  engine::synth::Synthesizer s(testing::must_load("R ::= 'x' R | 'x'\n"), input);
  auto forest = s.parse_with({});
  ASSERT_TRUE(forest) << forest.error();
  ASSERT_EQ(ast::tree_text_extent(*forest, ast::kTreeTextBudget).kind, Kind::Unknown);
  check_forest(*forest, "300 x");
}

TEST(TreeTextUnits, RootsPastTheArenaAreDrawnAsQuestionMarks) {
  engine::synth::Synthesizer s(testing::must_load("E ::= '(' E ')' | 'x'\n"), "( x )");
  auto forest = s.parse_with({});
  ASSERT_TRUE(forest) << forest.error();
  ast::FusionAST odd = *forest;
  odd.roots.insert(odd.roots.begin(), odd.arena.node_count() + 3);
  ASSERT_NE(ast::forest_tree_text(odd)->find("Tree 0:\n└─ ?\n"), std::string::npos);
  check_forest(odd, "root past the arena");
}

TEST(TreeTextUnits, TextThatIsNotUtf8IsLeftToTheWalk) {
  engine::synth::Synthesizer s(testing::must_load("W ::= /\\S+/\nS ::= S W | W\n"), "ab cd");
  auto forest = s.parse_with({});
  ASSERT_TRUE(forest) << forest.error();
  ast::FusionAST broken = *forest;
  broken.segments[1].text = "c\xFF";
  EXPECT_EQ(ast::tree_text_extent(broken, ast::kTreeTextBudget).kind, Kind::Unknown);
  EXPECT_EQ(ast::tree_text_extent_by_walk(broken, ast::kTreeTextBudget).kind, Kind::NotUtf8);
  std::vector<uint32_t> units(1000);
  EXPECT_FALSE(ast::write_tree_text(broken, units.data(), units.size()));
  // Past the budget before the bad bytes: too large, as the plain path says.
  EXPECT_EQ(ast::tree_text_extent_by_walk(broken, 10).kind, Kind::TooLarge);
}

}  // namespace
}  // namespace tavrel
