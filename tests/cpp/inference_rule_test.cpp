/*
 * Tests parse_inference_rule, which splits a block of lines into premise, conclusion and name
 * around a bar line, and extract_name_at_end, which removes a trailing parenthesised name from a
 * line. The failure cases and their exact error texts are also checked.
 */
#include <gtest/gtest.h>

#include "engine/grammar/inference_rule.h"

using tavrel::engine::grammar::inference_rule::extract_name_at_end;
using tavrel::engine::grammar::inference_rule::parse_inference_rule;

namespace {

// One block with its expected premise, conclusion and name; an empty premise means no line comes
// before the bar.
struct BlockCase {
  std::vector<std::string> lines;
  std::string premise, conclusion, name;
};

TEST(InferenceRule, CutsBlocks) {
  // From these cases: the name comes from the bar or from the conclusion; only the last line
  // before the bar and the last line after it are kept; lines are trimmed; and when there are
  // several bars, the last one counts.
  const BlockCase cases[] = {
      {{"Γ ⊢ e : A", "----------- (app)", "Γ ⊢ f e : B"}, "Γ ⊢ e : A", "Γ ⊢ f e : B", "app"},
      {{"x ∈ Γ", "---", "Γ ⊢ x : A (var)"}, "x ∈ Γ", "Γ ⊢ x : A", "var"},
      {{"--- (unit)", "Γ ⊢ u : Unit"}, "", "Γ ⊢ u : Unit", "unit"},
      {{"a", "b", "--- (r)", "c", "d"}, "b", "d", "r"},
      {{"  p  ", "  --- (r) ——", "  c  "}, "p", "c", "r"},
      {{"--- (r) ---", "c"}, "", "c", "r"},
      {{"--- (r) ―", "c"}, "", "c", "r"},
      {{"---", "Γ ⊢ f(x)"}, "", "Γ ⊢ f", "x"},
      {{"--- (r)", "Γ ⊢ f(x)"}, "", "Γ ⊢ f(x)", "r"},
      {{"--- (a)", "c", "--- (b)"}, "", "c", "b"},
      // Once the conclusion named the rule, later conclusion lines stay whole.
      {{"---", "c (n)", "d (m)"}, "", "d (m)", "n"},
      {{"---", "c (  spaced name  )"}, "", "c", "spaced name"},
  };
  for (const auto& c : cases) {
    auto r = parse_inference_rule(c.lines);
    ASSERT_TRUE(r.ok()) << c.lines[0] << ": " << r.error();
    EXPECT_EQ(r->premise, c.premise);
    EXPECT_EQ(r->conclusion, c.conclusion);
    EXPECT_EQ(r->name, c.name);
  }
}

TEST(InferenceRule, Failures) {
  // An empty block is the only case that gets its own message; every other failure below reports a
  // missing name.
  EXPECT_EQ(parse_inference_rule({}).error(), "Empty rule block");
  const std::vector<std::vector<std::string>> unnamed = {
      {"---", "Γ ⊢ f (e) : B"},
      {"--- (r) x", "c"},
      {"—— (r) ——", "c"},     // em dashes only: no bar
      {"a", "c (name)"},      // no bar at all
      {"---", "c ()"},
      {"---"},
  };
  for (const auto& lines : unnamed) {
    auto r = parse_inference_rule(lines);
    ASSERT_FALSE(r.ok()) << lines[0];
    EXPECT_EQ(r.error(), "Typing rule has no name");
  }
}

TEST(InferenceRule, ExtractNameAtEnd) {
  // Whitespace on both sides is trimmed, both from the name and from the text left in front of it.
  auto n = extract_name_at_end("  Γ ⊢ x : A   (var)  ");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->first, "var");
  EXPECT_EQ(n->second, "Γ ⊢ x : A");
  // The last "(" counts, with the first ")" after it.
  n = extract_name_at_end("f (a) (b)");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->first, "b");
  EXPECT_EQ(n->second, "f (a)");
  n = extract_name_at_end("--- (r) —— ");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->second, "---");
  // No name is found when the parenthesis is unclosed, when it is blank inside, when text follows
  // it, or when it does not come at the end.
  EXPECT_FALSE(extract_name_at_end("no name"));
  EXPECT_FALSE(extract_name_at_end("f (x"));
  EXPECT_FALSE(extract_name_at_end("f ( )"));
  EXPECT_FALSE(extract_name_at_end("f (x) y"));
  EXPECT_FALSE(extract_name_at_end("(x) : B"));
}

}  // namespace
