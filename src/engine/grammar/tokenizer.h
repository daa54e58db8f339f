// The tokenizer: cuts input text into segments around the grammar's
// literal terminals (specials), at delimiters (space, tab, newline), and
// keeps a partly typed special at the end of the input as its own segment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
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
  // The same on a tokenizer that cannot be changed: no copy unless specials
  // were registered since the last build.
  Result<std::vector<Segment>> tokenize(std::string_view input) const;

  // Byte length of the special that `match_special(sorted_specials(), text)`
  // finds, through the first-byte buckets. Valid after build().
  std::optional<size_t> match_at(std::string_view text) const;
  // Whether some special is longer than `rest` and begins with all of it.
  // Valid after build().
  bool ends_inside_special(std::string_view rest) const;
  // Whether text appended after `rest` (the end of an input) may change
  // how it is cut: some special is longer than rest and begins with it, or
  // is rest and ends in an ASCII word character (a word character after it
  // would keep it from matching). Valid after build().
  bool may_recut(std::string_view rest) const;
  // Bytes of the longest special. Valid after build().
  size_t longest_special() const { return max_len_; }

  const std::vector<std::string>& specials() const { return specials_; }
  const std::vector<std::string>& sorted_specials() const { return sorted_specials_; }
  bool dirty() const { return dirty_; }
  static bool is_delimiter(char32_t c) { return c == U' ' || c == U'\n' || c == U'\t'; }

 private:
  class Scan;
  Result<std::vector<Segment>> tokenize_built(std::string_view input) const;

  std::vector<std::string> specials_;
  std::vector<std::string> sorted_specials_;
  bool dirty_ = false;
  // Built with sorted_specials_: positions into it, grouped by first byte
  // (bucket b is bucket_items_[bucket_start_[b] .. bucket_start_[b + 1])).
  std::vector<uint32_t> bucket_start_;
  std::vector<uint32_t> bucket_items_;
  size_t max_len_ = 0;
  // Membership of `specials_` once the list is long enough for a scan per
  // registration to cost more than hashing (empty while it is short).
  std::unordered_set<std::string> known_;
};

}  // namespace tavrel::engine::grammar::tokenizer

namespace tavrel::engine::grammar {
using tokenizer::Segment;
using tokenizer::Tokenizer;
}  // namespace tavrel::engine::grammar
