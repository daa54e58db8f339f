// The leading segments of an input that no appended text can re-cut.
#include "engine/synth/settled_segments.h"

#include <algorithm>
#include <optional>
#include <string>

namespace tavrel::engine::synth {

namespace {

bool ascii_word_byte(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}

// z[i]: the length of the longest common prefix of t and t[i..].
std::vector<size_t> z_function(std::string_view t) {
  std::vector<size_t> z(t.size(), 0);
  if (!t.empty()) z[0] = t.size();
  size_t l = 0, r = 0;
  for (size_t i = 1; i < t.size(); ++i) {
    size_t k = i < r ? std::min(r - i, z[i - l]) : 0;
    while (i + k < t.size() && t[k] == t[i + k]) ++k;
    z[i] = k;
    if (i + k > r) l = i, r = i + k;
  }
  return z;
}

}  // namespace

bool short_specials(const grammar::Tokenizer& tokenizer) {
  return !tokenizer.dirty() && tokenizer.longest_special() <= 64;
}

size_t first_unsettled_position(const grammar::Tokenizer& tokenizer, std::string_view input) {
  if (!short_specials(tokenizer)) return first_unsettled_position_plain(tokenizer, input);
  const size_t n = input.size();
  const size_t longest = tokenizer.longest_special();
  for (size_t p = n > longest ? n - longest : 0; p < n; ++p)
    if (tokenizer.may_recut(input.substr(p))) return p;
  return n;
}

size_t first_unsettled_position_plain(const grammar::Tokenizer& tokenizer, std::string_view input) {
  const size_t n = input.size();
  size_t first = n;
  // For each special s, the rests input[p..n) that s begins with: one
  // Z-function pass over s followed by the input's last |s| bytes, so long
  // specials cost linear time.
  for (const std::string& s : tokenizer.specials()) {
    if (s.empty()) continue;
    const size_t from = n > s.size() ? n - s.size() : 0;
    if (from >= first) continue;
    std::string t = s;
    t.append(input.substr(from));
    const std::vector<size_t> z = z_function(t);
    for (size_t p = from; p < first; ++p) {
      const size_t rest = n - p;
      if (z[s.size() + (p - from)] < rest) continue;  // s does not begin with the rest
      if (s.size() > rest || ascii_word_byte(static_cast<unsigned char>(s.back()))) {
        first = p;
        break;
      }
    }
  }
  return first;
}

size_t settled_segment_count(const grammar::Tokenizer& tokenizer, std::string_view input,
                             const std::vector<grammar::Segment>& segments) {
  const size_t u = first_unsettled_position(tokenizer, input);
  size_t k = 0;
  while (k < segments.size() && segments[k].end < u) ++k;
  // A special that starts before u was decided there, even when it reaches
  // past u; a word reaching u is not settled.
  if (k < segments.size() && segments[k].start < u) {
    const grammar::Segment& seg = segments[k];
    std::optional<size_t> special;
    if (tokenizer.dirty()) {
      grammar::Tokenizer built = tokenizer;
      built.build();
      special = built.match_at(input.substr(seg.start));
    } else {
      special = tokenizer.match_at(input.substr(seg.start));
    }
    // A segment that starts where a special matches is that special.
    if (special) ++k;
  }
  return k;
}

}  // namespace tavrel::engine::synth
