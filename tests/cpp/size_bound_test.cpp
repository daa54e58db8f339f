// Size bounds seen from the callers: a synthesizer whose tree text passes
// its budget refuses the input in every call alike, with each call's own
// failure prefix, and type text that reaches the parser's bound says so
// instead of passing for text without a parse.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/grammar/spg.h"
#include "engine/parse/parser.h"
#include "engine/structure/ast.h"
#include "engine/structure/text_extent.h"
#include "engine/synth/synthesizer.h"
#include "parse_fixture.h"
#include "typing/syntax.h"
#include "typing/term.h"

namespace tavrel {
namespace {

using engine::structure::ast::TextExtent;
using engine::synth::Synthesizer;
using testing::GrammarBuilder;

engine::grammar::SPG parens() { return GrammarBuilder().alt("E", {"'('", "E", "')'"}).alt("E", {"'x'"}).build(); }

std::string nested(int depth, int closed) { return std::string(depth, '(') + "x" + std::string(closed, ')'); }

// The text budget set so that `fits` just fits and one more level does not.
size_t budget_for(const std::string& fits) {
  Synthesizer probe(parens(), fits);
  auto f = probe.ast();
  EXPECT_TRUE(f) << f.error();
  return engine::structure::ast::forest_tree_text(f.value()).value().size();
}

TEST(TreeTextBound, EveryCallAgrees) {
  const size_t budget = budget_for(nested(20, 20));
  Synthesizer s(parens(), nested(21, 20));
  s.set_text_budget(budget);
  const std::string over = "tree text too large: more than " + std::to_string(budget) + " bytes at input length ";

  // The prefix itself passes the budget: no forest, and no trial either.
  auto a = s.ast();
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "Parse error: " + over + "42");
  const std::vector<std::string> candidates{")", "", "x", "("};
  const auto mask = s.mask(candidates);
  for (size_t i = 0; i < candidates.size(); ++i) {
    auto t = s.try_feed(candidates[i]);
    EXPECT_EQ(mask[i], t.ok()) << candidates[i];
    if (!t) {
      EXPECT_EQ(t.error().rfind("try_feed failed: ", 0), 0u) << t.error();
    }
  }
  EXPECT_EQ(s.try_feed(")").error(), "try_feed failed: " + over + "43");
  EXPECT_EQ(s.feed_with(")", {}).error(), "Parse error: " + over + "43");

  // Within the budget: the same calls succeed, and the boundary is exact.
  s.set_input(nested(20, 19));
  EXPECT_EQ(s.mask({")"}), std::vector<bool>{true});
  ASSERT_TRUE(s.try_feed(")"));
  ASSERT_TRUE(s.feed_with(")", {}));
  EXPECT_TRUE(s.ast().value().is_complete());
  s.set_text_budget(budget - 1);
  s.set_input(nested(20, 20));
  EXPECT_FALSE(s.ast());
  EXPECT_EQ(s.mask({""}), std::vector<bool>{false});

  // The extent the budget check measured, which parse(), feed and try_feed
  // write the text with: the same verdict and failure at the boundary, and
  // the extent of the text returned when it fits.
  for (const size_t b : {budget - 1, budget, budget + 1}) {
    s.set_text_budget(b);
    const auto unsized = s.parse_cached({});
    const bool fits = unsized.ok();
    std::optional<TextExtent> text;
    const auto f = s.parse_cached({}, &text);
    EXPECT_EQ(f.ok(), fits) << b;
    EXPECT_EQ(fits, b >= budget) << b;
    EXPECT_EQ(text.has_value(), fits) << b;
    if (f && text) {
      EXPECT_EQ(text->bytes, budget);
    } else if (!f && !unsized) {
      EXPECT_EQ(f.error(), unsized.error());
    }
  }
  s.set_text_budget(budget);
  s.set_input(nested(20, 19));
  std::optional<TextExtent> tried, fed;
  auto t = s.try_feed(")", &tried);
  ASSERT_TRUE(t) << t.error();
  ASSERT_TRUE(tried);
  EXPECT_EQ(tried->bytes, engine::structure::ast::forest_tree_text(*t)->size());
  auto fd = s.feed_with(")", {}, &fed);
  ASSERT_TRUE(fd) << fd.error();
  ASSERT_TRUE(fed);
  EXPECT_EQ(*fed, *tried);
  // The plain feed returns the cached forest of its second parse, which
  // that parse sized.
  Synthesizer p(parens(), nested(20, 19));
  std::optional<TextExtent> plain;
  ASSERT_TRUE(p.feed_with_plain(")", {}, &plain));
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, *fed);
}

// A long right-nested arrow type makes a node per (start, end) pair; with
// small bounds the parse stops early, and the failure names the bound.
TEST(TypeTextBound, ReachedBoundIsNotASyntaxError) {
  auto g = engine::grammar::SPG::load("Ty* ::= B '->' Ty | B\nB ::= 'int' | '(' Ty ')'\n");
  ASSERT_TRUE(g) << g.error();
  auto augmented = typing::syntax::augment(g.value());
  ASSERT_TRUE(augmented) << augmented.error();
  std::string text;
  for (int i = 0; i < 200; ++i) text += "int -> ";
  text += "int";
  engine::parse::parser::Limits limits;
  limits.max_steps = 2000;
  auto bounded = typing::syntax::parse_unique(augmented.value(), text, {}, {}, &limits);
  ASSERT_FALSE(bounded);
  EXPECT_EQ(bounded.error().rfind("is too large to parse: parse too large: more than ", 0), 0u) << bounded.error();
  // Unbounded, the same text reads; text that does not parse still says so.
  EXPECT_TRUE(typing::syntax::parse_unique(augmented.value(), text, {}, {}));
  EXPECT_EQ(typing::term::Term::parse(g.value(), "int ->").error(), "type 'int ->' has no complete parse");
}

// Parsing type text prints nothing, so the tree-text budget does not apply:
// deep types read as before.
TEST(TypeTextBound, DeepTypesHaveNoTextBudget) {
  auto g = engine::grammar::SPG::load("Ty* ::= B '->' Ty | B\nB ::= 'int' | '(' Ty ')'\n");
  ASSERT_TRUE(g) << g.error();
  const int depth = 12000;  // a tree text well past 1 GiB
  auto t = typing::term::Term::parse(g.value(), std::string(depth, '(') + "int" + std::string(depth, ')'));
  EXPECT_TRUE(t) << t.error().substr(0, 200);
}

}  // namespace
}  // namespace tavrel
