// The scan filter answers as the parser's scan step classifies: a match
// anywhere, the start of a match only in the last segment.
#include "engine/synth/scan_filter.h"

#include <gtest/gtest.h>

#include <random>

#include "regex/ops.h"
#include "synth_languages.h"

namespace tavrel::engine::synth {
namespace {

TEST(ScanFilter, MatchesAnywherePrefixesOnlyAtTheEnd) {
  ScanFilter f(testing::must_load(testing::grammar_file("json.tav")));
  struct Row {
    const char* text;
    bool anywhere, at_end;
  };
  // tr, - and "open pass only at the end; 1.2.3, True, abc and @ fail in both positions.
  const Row rows[] = {
      {"12", true, true},       {"-3.5", true, true}, {"\"k\"", true, true},  {"true", true, true},
      {"tr", false, true},      {"-", false, true},   {"\"open", false, true}, {"1.", false, true},
      {"@", false, false},      {"abc", false, false}, {"1.2.3", false, false}, {"True", false, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(f.scannable(r.text, false), r.anywhere) << r.text;
    EXPECT_EQ(f.scannable(r.text, true), r.at_end) << r.text;
  }
}

// The reference: every terminal's classification of the text, as the
// parser's scan step reads it.
bool scanned_by_some_terminal(const grammar::SPG& g, const std::string& text, bool last) {
  using Kind = regex::ops::PrefixStatus::Kind;
  for (size_t i = 0; i < g.nonterminals.size(); ++i)
    if (const auto* alts = g.productions_at(i))
      for (const auto& prod : *alts)
        for (const auto& sym : prod.rhs) {
          if (!sym.is_terminal()) continue;
          const Kind k = regex::ops::prefix_match(sym.regex, text).kind;
          // Extensible and Complete count in any segment, Prefix only in the last, as with tr in
          // the rows above.
          if (k == Kind::Extensible || k == Kind::Complete || (last && k == Kind::Prefix)) return true;
        }
  return false;
}

TEST(ScanFilter, AgreesWithEveryTerminalsClassification) {
  // A fixed seed keeps the generated texts the same on every run.
  std::mt19937 rng(3);
  for (const auto& lang : testing::languages()) {
    ScanFilter f(lang.grammar);
    std::vector<std::string> texts = lang.tokens;
    for (const auto& t : lang.tokens)
      for (size_t cut = 1; cut < t.size(); ++cut) texts.push_back(t.substr(0, cut));
    for (int i = 0; i < 200; ++i)
      texts.push_back(lang.tokens[rng() % lang.tokens.size()] + lang.tokens[rng() % lang.tokens.size()]);
    // A few fixed texts outside the token lists, including a non-ASCII letter and a lone quote.
    texts.insert(texts.end(), {"@", "λ", "\"", "0x1F", "-", "1e5"});
    for (const std::string& t : texts)
      for (bool last : {false, true})
        EXPECT_EQ(f.scannable(t, last), scanned_by_some_terminal(lang.grammar, t, last))
            << lang.name << " '" << t << "' last " << last;
  }
}

}  // namespace
}  // namespace tavrel::engine::synth
