// Which segment texts some terminal of a grammar can scan at all. Every
// segment of an input is scanned by a terminal in any parse that spans it,
// so an input with a segment that no terminal scans has no parse, whatever
// its typing: a mask can reject such a candidate without parsing.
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

class ScanFilter {
 public:
  // The distinct terminal expressions of every production of `grammar`.
  explicit ScanFilter(const grammar::SPG& grammar);

  // Whether some terminal scans `text` as the parser's scan step does: a
  // match (complete or still growing), or, for the input's last segment,
  // the start of a match. Answers are remembered per text.
  bool scannable(const std::string& text, bool last);

  // What every terminal makes of `text`, one byte per distinct terminal
  // (the prefix kind: literals compared as bytes, expressions by their
  // derivatives, as the parser's scan step classifies); null when an
  // expression is too large to classify. Remembered per text.
  const std::string* kinds(const std::string& text);

  // The number of texts remembered.
  size_t size() const { return known_.size(); }

 private:
  // Terminals that spell one text are compared as text; the rest are
  // classified by their expression.
  std::vector<std::string> literals_;
  std::vector<regex::Regex> expressions_;
  struct Entry {
    uint8_t ways = 0;                  // kAnywhere | kAtEnd
    std::optional<std::string> kinds;  // none: too large to classify
  };
  const Entry& entry(const std::string& text);
  std::unordered_map<std::string, Entry> known_;
};

}  // namespace tavrel::engine::synth
