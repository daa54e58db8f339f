// The settled segments of an input: tokenizing the input with any text
// appended keeps them, and cuts the rest as the tail from their end would
// be cut alone. Checked over generated inputs and appended texts for
// tokenizers whose specials overlap, contain spaces, are long or non-ASCII.
#include "engine/synth/settled_segments.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tavrel::engine::synth {
namespace {

using grammar::Segment;
using grammar::Tokenizer;

Tokenizer with_specials(const std::vector<std::string>& specials) {
  Tokenizer t;
  for (const auto& s : specials) t.add_special(s);
  t.build();
  return t;
}

std::vector<Segment> cut(const Tokenizer& t, std::string_view text) {
  auto r = t.tokenize(text);
  EXPECT_TRUE(r);
  return r ? std::move(r).value() : std::vector<Segment>{};
}

std::vector<std::string> texts(const std::vector<Segment>& segs) {
  std::vector<std::string> out;
  for (const auto& s : segs) out.push_back(s.text);
  return out;
}

// The property, for one input and one appended text.
void expect_settled(const Tokenizer& t, const std::string& input, const std::string& more) {
  ASSERT_EQ(first_unsettled_position(t, input), first_unsettled_position_plain(t, input)) << "'" << input << "'";
  const auto segs = cut(t, input);
  const size_t k = settled_segment_count(t, input, segs);
  ASSERT_LE(k, segs.size());
  const auto whole = cut(t, input + more);
  ASSERT_GE(whole.size(), k) << "'" << input << "' + '" << more << "'";
  for (size_t i = 0; i < k; ++i) ASSERT_EQ(whole[i], segs[i]) << "'" << input << "' + '" << more << "' at " << i;
  const size_t b = k ? segs[k - 1].end : 0;
  auto tail = cut(t, input.substr(b) + more);
  ASSERT_EQ(whole.size(), k + tail.size()) << "'" << input << "' + '" << more << "'";
  for (size_t i = 0; i < tail.size(); ++i) {
    Segment s = tail[i];
    s.start += b;
    s.end += b;
    s.index += k;
    ASSERT_EQ(whole[k + i], s) << "'" << input << "' + '" << more << "' tail " << i;
  }
}

struct Case {
  std::vector<std::string> specials;
  std::string input;
  std::vector<std::string> settled;  // texts of the settled segments
};

TEST(SettledSegments, Table) {
  const std::vector<std::string> json = {"{", "}", "[", "]", ":", ",", "true", "false", "null"};
  const std::vector<Case> cases = {
      {{}, "", {}},
      {{}, "a b", {"a"}},  // b may grow
      {{}, "a b ", {"a", "b"}},
      {{}, "a\tb\n", {"a", "b"}},
      {{"=", "=="}, "a =", {"a"}},  // '=' may become '=='
      {{"=", "=="}, "a = ", {"a", "="}},
      {{"=", "=="}, "a ==", {"a", "=="}},  // nothing longer, and it ends in no word character
      {{"in", "int"}, "x in", {"x"}},
      {{"in"}, "x in", {"x"}},  // "inx" would be one word
      {{"in"}, "x in ", {"x", "in"}},
      {json, "[ 1 , 2", {"[", "1", ","}},
      {json, "[ 1 , 2 ", {"[", "1", ",", "2"}},
      {json, "[ 1 ,", {"[", "1", ","}},
      {json, "[ 1 , tr", {"[", "1", ","}},  // a partial special
      {json, "[ 1 , true", {"[", "1", ","}},
      {json, "[true,", {"[", "true", ","}},
      {{"else if", "else"}, "x else", {"x"}},  // a space inside a special
      {{"else if", "else"}, "x else i", {"x"}},
      {{"else if", "else"}, "x else j", {"x", "else"}},
      {{"λ"}, "aλb", {"a", "λ"}},
      {{"+=", "="}, "a+=", {"a", "+="}},  // settled although a later position is not
      {{"+=", "=", "=="}, "a+=", {"a", "+="}},
  };
  for (const Case& c : cases) {
    const Tokenizer t = with_specials(c.specials);
    const auto segs = cut(t, c.input);
    const size_t k = settled_segment_count(t, c.input, segs);
    EXPECT_EQ(texts({segs.begin(), segs.begin() + k}), c.settled) << "'" << c.input << "'";
    for (const std::string more : {"", " ", "=", "x", "t", "rue", "if", "f", "1", "λ", "]"})
      expect_settled(t, c.input, more);
  }
}

// A special longer than the tokenizer's naive-matching limit, and the
// dirty tokenizer (specials registered since its last build).
TEST(SettledSegments, LongSpecialsAndDirtyTokenizers) {
  const std::string lng(100, 'a');
  Tokenizer t = with_specials({lng + "b", "a"});
  const std::string input = "x " + std::string(150, 'a');
  expect_settled(t, input, "b");
  expect_settled(t, input, std::string(60, 'a') + "b");
  Tokenizer dirty;
  dirty.add_special("=");
  dirty.add_special("==");
  EXPECT_EQ(settled_segment_count(dirty, "a =", cut(dirty, "a =")), 1u);
}

TEST(SettledSegments, GeneratedInputs) {
  const std::vector<std::vector<std::string>> special_sets = {
      {},
      {"=", "==", "=>", "-", "->", "in", "int", "if"},
      {"{", "}", "[", "]", ":", ",", "true", "false", "null"},
      {"else if", "else", "a b", " x"},
      {"λ", "λx", "ab", "abc", "b", "_"},
      {std::string(70, 'a') + "z", "aa", std::string(66, 'a')},
  };
  const std::vector<std::string> pieces = {"a", "b", "x",  "i",  "n", "t", "z",    "1",  "_",  "=",
                                           "-", ">", "{",  "[",  ",", "]", "tr",   "ue", "el", "se",
                                           " ", " ", "\t", "\n", "λ", "é", "else", "if", "in", "aaaaaaaaaaaaaaaa",
                                           "\""};
  std::mt19937 rng(42);
  auto text = [&](size_t max) {
    std::string s;
    for (size_t i = rng() % (max + 1); i > 0; --i) s += pieces[rng() % pieces.size()];
    return s;
  };
  for (const auto& specials : special_sets) {
    const Tokenizer t = with_specials(specials);
    for (int i = 0; i < 1500; ++i) {
      const std::string input = text(12);
      for (int j = 0; j < 6; ++j) expect_settled(t, input, text(4));
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace tavrel::engine::synth
