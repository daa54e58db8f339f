// The scan filter answers as the parser's scan step classifies: a match
// anywhere, the start of a match only in the last segment.
#include "engine/synth/scan_filter.h"

#include <gtest/gtest.h>

#include "synth_languages.h"

namespace tavrel::engine::synth {
namespace {

TEST(ScanFilter, MatchesAnywherePrefixesOnlyAtTheEnd) {
  ScanFilter f(testing::must_load(testing::kJson));
  struct Row {
    const char* text;
    bool anywhere, at_end;
  };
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

}  // namespace
}  // namespace tavrel::engine::synth
