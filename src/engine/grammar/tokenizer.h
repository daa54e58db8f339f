// The tokenizer: cuts input text into segments around the grammar's
// literal terminals (specials), at delimiters (space, tab, newline), and
// keeps a partly typed special at the end of the input as its own segment.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace tavrel::engine::grammar::tokenizer {

struct Segment {
  std::string text;
  size_t start = 0;  // byte offsets into the input
  size_t end = 0;
  size_t index = 0;  // position in the segment list

  bool operator==(const Segment& o) const = default;
};

class Tokenizer {
 public:
  Tokenizer();  // no specials; delimiters space, '\n', '\t'

  // Registers a special once (byte comparison); marks the matching order dirty.
  void add_special(std::string text);
  // Rebuilds the matching order when dirty: longest first, then bytewise.
  void build();
  // Byte length of the first special in `specials` that matches at the start
  // of `text` without splitting an ASCII word.
  static std::optional<size_t> match_special(const std::vector<std::string>& specials, std::string_view text);
  Result<std::vector<Segment>> tokenize(std::string_view input);

  const std::vector<std::string>& specials() const { return specials_; }
  const std::vector<std::string>& sorted_specials() const { return sorted_specials_; }
  bool dirty() const { return dirty_; }
  static bool is_delimiter(char32_t c) { return c == U' ' || c == U'\n' || c == U'\t'; }

 private:
  std::vector<std::string> specials_;
  std::vector<std::string> sorted_specials_;
  bool dirty_ = false;
};

}  // namespace tavrel::engine::grammar::tokenizer

namespace tavrel::engine::grammar {
using tokenizer::Segment;
using tokenizer::Tokenizer;
}
