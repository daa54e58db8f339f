// Which terminal may follow which: the sets are exact on a grammar small
// enough to read, every live input passes them, and every input they rule
// out is one the parser finds dead.
#include "engine/synth/terminal_follow.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/synth/synthesizer.h"
#include "engine/synth/vocabulary.h"
#include "synth_languages.h"

namespace tavrel::engine::synth {
namespace {

using testing::Language;

// The terminals that scan `text`, as a segment that is not the input's
// last or as the last one.
uint64_t scanning(SegmentTexts& texts, std::string_view text, bool last) {
  return texts.terminals(texts.kinds_class(texts.id(text)), last);
}

// Whether the segments of `text` pass: the first may begin a sentence and
// each may follow the one before it.
bool passes(SegmentTexts& texts, const grammar::Tokenizer& tokenizer, std::string_view text) {
  auto cut = tokenizer.tokenize(text);
  EXPECT_TRUE(cut) << text;
  if (!cut || cut->empty()) return true;
  const TerminalFollow& f = texts.follow();
  uint64_t before = 0;
  for (size_t i = 0; i < cut->size(); ++i) {
    const uint64_t after = scanning(texts, (*cut)[i].text, i + 1 == cut->size());
    if (i ? !f.may_follow(before, after) : !f.may_begin(after)) return false;
    before = scanning(texts, (*cut)[i].text, false);
  }
  return true;
}

TEST(TerminalFollow, JsonPairs) {
  const grammar::SPG g = testing::must_load(testing::grammar_file("json.tav"));
  SegmentTexts texts(g);
  const TerminalFollow& f = texts.follow();
  struct Row {
    const char* before;
    const char* after;
    bool last;  // `after` is the input's last segment
    bool may;
  };
  const Row rows[] = {
      {":", "{", false, true},     {":", "\"k\"", false, true}, {":", "-1.5", false, true},
      {":", ",", false, false},    {":", ":", false, false},    {":", "}", false, false},
      {"]", ",", false, true},     {"]", "}", false, true},     {"]", "\"k\"", false, false},
      {"\"k\"", ":", false, true}, {"\"k\"", ",", false, true}, {"1", "2", false, false},
      {"{", "}", false, true},     {"{", "1", false, false},    {"[", "]", false, true},
      {"[", "null", false, true},  {",", "tr", false, false},   {",", "tr", true, true},
      {"{", "\"op", true, true},   {"{", "nu", true, false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(f.may_follow(scanning(texts, r.before, false), scanning(texts, r.after, r.last)), r.may)
        << r.before << " then " << r.after << (r.last ? " (last)" : "");
  for (const char* first : {"{", "[", "\"k\"", "12", "true", "nu"})
    EXPECT_TRUE(f.may_begin(scanning(texts, first, true))) << first;
  for (const char* first : {",", "}", "]", ":"}) EXPECT_FALSE(f.may_begin(scanning(texts, first, true))) << first;
}

TEST(TerminalFollow, FullSetsRejectNothing) {
  // Past 64 terminals the sets are not kept: every pair may follow.
  std::string text = "S ::= S T | T\nT ::= ";
  for (int i = 0; i < 70; ++i) text += (i ? " | 'k" : "'k") + std::to_string(i) + "'";
  const grammar::SPG g = testing::must_load(text + "\n");
  SegmentTexts texts(g);
  EXPECT_EQ(scanning(texts, "k1", false), TerminalFollow::kAll);
  EXPECT_TRUE(texts.follow().may_follow(scanning(texts, "k1", false), scanning(texts, "zz", false)));
}

TEST(TerminalFollow, LiveInputsPassAndRuledOutOnesAreDead) {
  std::mt19937 rng(7);
  for (const Language& lang : testing::languages()) {
    grammar::Tokenizer tokenizer = *lang.grammar.tokenizer;
    tokenizer.build();
    SegmentTexts texts(lang.grammar);
    Synthesizer s(lang.grammar, "");
    size_t ruled_out = 0;
    for (int round = 0; round < 150; ++round) {
      // Live inputs, a token at a time: each one passes.
      testing::set_random_live_input(s, lang, rng);
      EXPECT_TRUE(passes(texts, tokenizer, s.input())) << lang.name << " '" << s.input() << "'";
      // Any tokens: those ruled out do not parse.
      std::string any;
      for (size_t i = 0, n = 1 + rng() % 5; i < n; ++i) any += (i ? " " : "") + lang.tokens[rng() % lang.tokens.size()];
      if (passes(texts, tokenizer, any)) continue;
      ++ruled_out;
      s.set_input(any);
      EXPECT_FALSE(s.parse_with(lang.ctx)) << lang.name << " '" << any << "'";
    }
    EXPECT_GT(ruled_out, 10u) << lang.name;
  }
}

}  // namespace
}  // namespace tavrel::engine::synth
