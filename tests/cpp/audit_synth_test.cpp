// Synthesizer and forest behaviours checked against a plain fork-per-trial
// reading: trial parses see the parser's current settings.
#include <gtest/gtest.h>

#include <string>

#include "engine/synth/synthesizer.h"
#include "parse_fixture.h"
#include "typing/term.h"

namespace tavrel {
namespace {

using testing::GrammarBuilder;

engine::grammar::SPG right_list() {
  return GrammarBuilder().named("w", testing::word_re()).alt("L", {"%w", "','", "L"}).alt("L", {"%w"}).build();
}

std::string list_text(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += i ? ",a" : "a";
  return text;
}

// A trial runs on a copy of the parser as it is now, bounds included, also
// after an earlier trial ran under other bounds.
TEST(AuditSynthTest, TrialParseUsesTheParserBounds) {
  engine::synth::Synthesizer s(right_list(), list_text(200));
  ASSERT_TRUE(s.try_feed(",a"));
  EXPECT_TRUE(s.try_feed_ok(",a"));
  s.parser.limits.max_nodes = 100;
  auto r = s.try_feed(",a");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "try_feed failed: parse too large: more than 100 nodes at input length 401");
  EXPECT_FALSE(s.try_feed_ok(",a"));
  EXPECT_EQ(s.mask({",a", ""}), (std::vector<bool>{false, false}));
  s.parser.limits = {};
  EXPECT_TRUE(s.try_feed(",a"));
}

// Type parsing makes a tokenizer only to register placeholders: over a
// grammar without one, a text with no ?-variables cannot be read at all,
// while a text with one can.
TEST(AuditSynthTest, TypeTextOverAGrammarWithoutTokenizer) {
  auto g = GrammarBuilder().named("w", testing::word_re()).alt("T", {"%w"}).build();
  g.tokenizer.reset();
  using typing::term::Term;
  EXPECT_EQ(Term::parse(g, "int").error(), "type 'int' has no complete parse");
  EXPECT_EQ(*Term::parse(g, "?a"), Term::var("a"));
  EXPECT_FALSE(g.tokenizer);
}

}  // namespace
}  // namespace tavrel
