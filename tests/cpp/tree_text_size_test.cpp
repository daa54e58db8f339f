// TreeTextSizer: the tree text's size from per-node sums equals the size of
// the text itself, and its verdict check_tree_text_size's at every budget
// around it, over generated forests of every test language.
#include "engine/structure/tree_text_size.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/structure/ast.h"
#include "engine/synth/synthesizer.h"
#include "synth_languages.h"

namespace tavrel {
namespace {

using engine::structure::ast::TreeTextSizer;
using testing::Language;
using testing::languages;
namespace ast = engine::structure::ast;

TEST(TreeTextSizer, MatchesTheTreeTextOnGeneratedForests) {
  std::mt19937 rng(31);
  size_t compared = 0;
  for (Language& lang : languages()) {
    engine::synth::Synthesizer s(lang.grammar, "");
    for (int round = 0; round < 40; ++round) {
      testing::set_random_live_input(s, lang, rng);
      const std::string input = s.input;
      auto forest = s.parse_with(lang.ctx);
      if (!forest) continue;
      auto text = ast::forest_tree_text(*forest);
      ASSERT_TRUE(text) << text.error();
      const size_t size = text->size();
      TreeTextSizer sizer;
      // Remembered nodes from a first call give the same answers after.
      sizer.keep(forest->arena.node_count() / 2);
      for (size_t budget : {size + 1000, size, size - 1, size / 2}) {
        const auto got = sizer.total(forest->arena, forest->segments, forest->roots, budget);
        const bool fits =
            static_cast<bool>(ast::check_tree_text_size(forest->arena, forest->segments, forest->roots, budget));
        const auto walked = ast::tree_text_size_by_walk(forest->arena, forest->segments, forest->roots, budget);
        EXPECT_EQ(got.has_value(), fits) << lang.name << " '" << input << "' budget " << budget;
        EXPECT_EQ(got, walked) << lang.name << " '" << input << "' budget " << budget;
        if (got) {
          EXPECT_EQ(*got, size) << lang.name << " '" << input << "'";
        }
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 50u);
}

}  // namespace
}  // namespace tavrel
