// What the terminals of a grammar make of a segment text. Every segment of
// an input is scanned by a terminal in any parse that spans it, so an input
// with a segment that no terminal scans has no parse, whatever its typing:
// a mask can reject such a candidate without parsing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/grammar/spg.h"
#include "regex/regex.h"

namespace tavrel::engine::synth {

// The distinct terminals of every production of `grammar`, in the order
// first met: literals (a terminal that spells one text) and expressions.
struct Terminals {
  std::vector<std::string> literals;
  std::vector<regex::Regex> expressions;
  // Each terminal's place in a text's kinds (ScanFilter::Classes::kinds):
  // the literals first, then the expressions.
  std::unordered_map<regex::Regex, size_t, regex::RegexHash> position;
};
Terminals distinct_terminals(const grammar::SPG& grammar);

class ScanFilter {
 public:
  static constexpr uint8_t kAnywhere = 1;  // scannable in any segment
  static constexpr uint8_t kAtEnd = 2;     // scannable as the input's last segment

  struct Classes {
    uint8_t ways = 0;  // kAnywhere | kAtEnd
    // One byte per distinct terminal: its prefix kind of the text (literals
    // compared as bytes, expressions by their derivatives, as the parser's
    // scan step classifies); none when an expression is too large to
    // classify.
    std::optional<std::string> kinds;
  };

  // The distinct terminal expressions of every production of `grammar`.
  explicit ScanFilter(const grammar::SPG& grammar);

  Classes classify(std::string_view text) const;

  // Whether some terminal scans `text` as the parser's scan step does: a
  // match (complete or still growing), or, for the input's last segment,
  // the start of a match.
  bool scannable(std::string_view text, bool last) const { return classify(text).ways & (last ? kAtEnd : kAnywhere); }

 private:
  // Terminals that spell one text are compared as text; the rest are
  // classified by their expression.
  std::vector<std::string> literals_;
  std::vector<regex::Regex> expressions_;
};

}  // namespace tavrel::engine::synth
