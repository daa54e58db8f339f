// Literal terminals are classified by comparing bytes; the answer must be
// the regular-expression engine's for the literal's expression.
#include "engine/parse/literal_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regex/ops.h"
#include "regex/regex.h"

namespace tavrel {
namespace {

TEST(LiteralMatch, AgreesWithPrefixMatch) {
  const std::vector<std::string> pieces = {"a", "b", "ab", "é", "日", "😀", "(", "true", "x"};
  std::vector<std::string> texts = {""};
  for (const auto& p : pieces) texts.push_back(p);
  for (const auto& p : pieces)
    for (const auto& q : pieces) texts.push_back(p + q);
  for (const auto& p : pieces)
    for (const auto& q : pieces)
      for (const auto& r : {std::string("a"), std::string("é"), std::string("😀")}) texts.push_back(p + q + r);
  size_t checked = 0;
  for (const auto& literal : texts) {
    if (literal.empty()) continue;
    const regex::Regex re = regex::Regex::literal(literal);
    ASSERT_EQ(re.literal_value(), literal);
    for (const auto& text : texts) {
      if (text.empty()) continue;  // segments are never empty
      ASSERT_EQ(engine::parse::literal_prefix_kind(literal, text), regex::ops::prefix_match(re, text).kind)
          << "literal '" << literal << "' text '" << text << "'";
      ++checked;
    }
  }
  EXPECT_GT(checked, 100000u);
}

}  // namespace
}  // namespace tavrel
