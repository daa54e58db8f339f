// White space and trimming shared by the grammar, rule and type readers.
#include <gtest/gtest.h>

#include <string_view>

#include "support/text.h"

namespace {

using namespace tavrel::support::text;

// The hand-written White_Space table the grammar and type readers used to
// carry; the shared predicate must keep exactly this set.
bool listed_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

TEST(SupportText, WhiteSpaceIsTheListedSetOverEveryCodePoint) {
  int count = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(is_white_space(c), listed_white_space(c)) << std::hex << static_cast<uint32_t>(c);
    count += is_white_space(c);
  }
  EXPECT_EQ(count, 25);
  EXPECT_FALSE(is_white_space(0x110000));
  EXPECT_FALSE(is_white_space(0x200B));  // zero width space: not White_Space
  EXPECT_FALSE(is_white_space(0x1C));    // ASCII separators: not White_Space
}

TEST(SupportText, TrimStopsAtTextAndAtMalformedBytes) {
  struct Case {
    std::string_view in, start, end, both;
  };
  const Case cases[] = {
      {"", "", "", ""},
      {" \t\n", "", "", ""},
      {" a b ", "a b ", " a b", "a b"},
      {"\u00a0T\u3000", "T\u3000", "\u00a0T", "T"},
      {"\u2028\u2029x\u205f", "x\u205f", "\u2028\u2029x", "x"},
      {"\u200bx\u200b", "\u200bx\u200b", "\u200bx\u200b", "\u200bx\u200b"},  // not space
      {"\U0001F600 ", "\U0001F600 ", "\U0001F600", "\U0001F600"},
      // Malformed UTF-8 is never space: a stray continuation byte, a
      // truncated U+2028, a lone lead byte.
      {" \x80 ", "\x80 ", " \x80", "\x80"},
      {"x \xE2\x80", "x \xE2\x80", "x \xE2\x80", "x \xE2\x80"},
      {"\xE2\x80 x", "\xE2\x80 x", "\xE2\x80 x", "\xE2\x80 x"},
      {"\x80\x80\x80\x80 ", "\x80\x80\x80\x80 ", "\x80\x80\x80\x80", "\x80\x80\x80\x80"},
      {"\xC2 ", "\xC2 ", "\xC2", "\xC2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    EXPECT_EQ(trim_start(c.in), c.start);
    EXPECT_EQ(trim_end(c.in), c.end);
    EXPECT_EQ(trim(c.in), c.both);
  }
}

}  // namespace
