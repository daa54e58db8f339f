// The tokenizer. Matching goes through buckets of the sorted specials keyed
// by their first byte, which keeps the "first special in sorted order"
// answer (a special can only match text that starts with its first byte)
// while trying only the few specials that can match at a position.
#include "engine/grammar/tokenizer.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <unordered_map>

#include "support/utf8.h"

namespace tavrel::engine::grammar::tokenizer {

namespace {

bool ascii_word_byte(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}

bool ascii_word(char32_t c) { return c < 0x80 && ascii_word_byte(static_cast<unsigned char>(c)); }

// Alphabetic or numeric in the Unicode sense, or the underscore.
bool alnum_or_underscore(char32_t c) {
  if (c < 0x80) return ascii_word(c);
  const UChar32 u = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
  const int8_t t = u_charType(u);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

// Whether special `s` matches at the start of `text` (see match_special).
bool matches_at(std::string_view s, std::string_view text) {
  if (s.empty() || s.size() > text.size() || text.compare(0, s.size(), s) != 0) return false;
  if (s.size() == text.size()) return true;
  // ASCII bytes never occur inside a multi-byte character, so testing the
  // bytes tests the characters.
  return !(ascii_word_byte(static_cast<unsigned char>(s.back())) &&
           ascii_word_byte(static_cast<unsigned char>(text[s.size()])));
}

}  // namespace

Tokenizer::Tokenizer() = default;

void Tokenizer::add_special(std::string text) {
  constexpr size_t kScanLimit = 32;
  if (specials_.size() < kScanLimit) {
    if (std::find(specials_.begin(), specials_.end(), text) != specials_.end()) return;
  } else {
    if (known_.size() != specials_.size()) known_.insert(specials_.begin(), specials_.end());
    if (!known_.insert(text).second) return;
  }
  specials_.push_back(std::move(text));
  dirty_ = true;
}

void Tokenizer::build() {
  if (!dirty_) return;
  sorted_specials_ = specials_;
  std::stable_sort(sorted_specials_.begin(), sorted_specials_.end(), [](const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() > b.size();
    return a < b;  // std::string compares bytes as unsigned char
  });
  sorted_specials_.erase(std::unique(sorted_specials_.begin(), sorted_specials_.end()), sorted_specials_.end());

  // Counting sort by first byte keeps the sorted order inside each bucket.
  bucket_start_.assign(257, 0);
  max_len_ = 0;
  for (const std::string& s : sorted_specials_) {
    max_len_ = std::max(max_len_, s.size());
    if (!s.empty()) ++bucket_start_[static_cast<unsigned char>(s[0]) + 1];
  }
  for (size_t b = 0; b < 256; ++b) bucket_start_[b + 1] += bucket_start_[b];
  bucket_items_.assign(bucket_start_[256], 0);
  std::vector<uint32_t> fill(bucket_start_.begin(), bucket_start_.end() - 1);
  for (size_t k = 0; k < sorted_specials_.size(); ++k) {
    const std::string& s = sorted_specials_[k];
    if (!s.empty()) bucket_items_[fill[static_cast<unsigned char>(s[0])]++] = static_cast<uint32_t>(k);
  }
  dirty_ = false;
}

std::optional<size_t> Tokenizer::match_special(const std::vector<std::string>& specials, std::string_view text) {
  for (const std::string& s : specials) {
    if (matches_at(s, text)) return s.size();
  }
  return std::nullopt;
}

std::optional<size_t> Tokenizer::match_at(std::string_view text) const {
  if (text.empty() || bucket_start_.size() != 257) return std::nullopt;
  const unsigned char b = static_cast<unsigned char>(text[0]);
  for (uint32_t k = bucket_start_[b]; k < bucket_start_[b + 1]; ++k) {
    const std::string& s = sorted_specials_[bucket_items_[k]];
    if (matches_at(s, text)) return s.size();
  }
  return std::nullopt;
}

bool Tokenizer::ends_inside_special(std::string_view rest) const {
  if (rest.empty() || rest.size() >= max_len_ || bucket_start_.size() != 257) return false;
  const unsigned char b = static_cast<unsigned char>(rest[0]);
  for (uint32_t k = bucket_start_[b]; k < bucket_start_[b + 1]; ++k) {
    const std::string& s = sorted_specials_[bucket_items_[k]];
    if (s.size() > rest.size() && s.compare(0, rest.size(), rest) == 0) return true;
  }
  return false;
}

bool Tokenizer::may_recut(std::string_view rest) const {
  if (rest.empty() || rest.size() > max_len_ || bucket_start_.size() != 257) return false;
  const unsigned char b = static_cast<unsigned char>(rest[0]);
  for (uint32_t k = bucket_start_[b]; k < bucket_start_[b + 1]; ++k) {
    const std::string& s = sorted_specials_[bucket_items_[k]];
    if (s.size() < rest.size()) break;  // longest first: none further is long enough
    if (s.compare(0, rest.size(), rest) != 0) continue;
    if (s.size() > rest.size() || ascii_word_byte(static_cast<unsigned char>(s.back()))) return true;
  }
  return false;
}

Result<std::vector<Segment>> Tokenizer::tokenize(std::string_view input) {
  build();
  return tokenize_built(input);
}

Result<std::vector<Segment>> Tokenizer::tokenize(std::string_view input) const {
  if (dirty_) {
    Tokenizer copy = *this;
    copy.build();
    return copy.tokenize_built(input);
  }
  return tokenize_built(input);
}

namespace {

// Z-function: z[i] is the length of the longest common prefix of t and t[i..].
std::vector<uint32_t> z_function(std::string_view t) {
  std::vector<uint32_t> z(t.size(), 0);
  if (!t.empty()) z[0] = static_cast<uint32_t>(t.size());
  size_t l = 0, r = 0;
  for (size_t i = 1; i < t.size(); ++i) {
    size_t k = 0;
    if (i < r) k = std::min<size_t>(r - i, z[i - l]);
    while (i + k < t.size() && t[k] == t[i + k]) ++k;
    z[i] = static_cast<uint32_t>(k);
    if (i + k > r) {
      l = i;
      r = i + k;
    }
  }
  return z;
}

}  // namespace

// Matching during one tokenize call. Specials longer than kLong are
// compared naively only until the bytes spent on one of them exceed a
// budget linear in the input; then one Z-function pass finds every position
// where it occurs and every input tail that is a proper prefix of it. This
// keeps long literals (a literal of a million characters, say) from making
// tokenization quadratic on repetitive input, and costs nothing otherwise.
class Tokenizer::Scan {
 public:
  static constexpr size_t kLong = 64;

  Scan(const Tokenizer& t, std::string_view input) : t_(t), input_(input) {}

  // match_at(input from p).
  std::optional<size_t> match(size_t p) {
    const std::string_view text = input_.substr(p);
    if (text.empty() || t_.bucket_start_.size() != 257) return std::nullopt;
    const unsigned char b = static_cast<unsigned char>(text[0]);
    for (uint32_t k = t_.bucket_start_[b]; k < t_.bucket_start_[b + 1]; ++k) {
      const uint32_t idx = t_.bucket_items_[k];
      const std::string& s = t_.sorted_specials_[idx];
      if (s.size() > text.size()) continue;
      if (s.size() > kLong) {
        Long& l = state(idx);
        if (l.ready) {
          if (!bit(l.occurs, p)) continue;
          if (s.size() == text.size() || !(ascii_word_byte(static_cast<unsigned char>(s.back())) &&
                                           ascii_word_byte(static_cast<unsigned char>(text[s.size()])))) {
            return s.size();
          }
          continue;
        }
        spend(l, idx, s.size());
      }
      if (matches_at(s, text)) return s.size();
    }
    return std::nullopt;
  }

  // ends_inside_special(input from p).
  bool inside(size_t p) {
    const std::string_view rest = input_.substr(p);
    if (rest.empty() || rest.size() >= t_.max_len_ || t_.bucket_start_.size() != 257) return false;
    const unsigned char b = static_cast<unsigned char>(rest[0]);
    for (uint32_t k = t_.bucket_start_[b]; k < t_.bucket_start_[b + 1]; ++k) {
      const uint32_t idx = t_.bucket_items_[k];
      const std::string& s = t_.sorted_specials_[idx];
      if (s.size() <= rest.size()) break;  // longest first: none further is longer
      if (s.size() > kLong) {
        Long& l = state(idx);
        if (l.ready) {
          if (bit(l.tail_prefix, p)) return true;
          continue;
        }
        spend(l, idx, rest.size());
      }
      if (s.compare(0, rest.size(), rest) == 0) return true;
    }
    return false;
  }

 private:
  struct Long {
    size_t spent = 0;
    bool ready = false;
    std::vector<uint64_t> occurs;       // s occurs at p
    std::vector<uint64_t> tail_prefix;  // input[p..] is a proper prefix of s
  };

  static bool bit(const std::vector<uint64_t>& bits, size_t p) { return (bits[p >> 6] >> (p & 63)) & 1; }
  static void set(std::vector<uint64_t>& bits, size_t p) { bits[p >> 6] |= uint64_t{1} << (p & 63); }

  Long& state(uint32_t idx) { return longs_[idx]; }

  void spend(Long& l, uint32_t idx, size_t bytes) {
    const std::string& s = t_.sorted_specials_[idx];
    l.spent += bytes;
    if (l.spent <= 2 * (input_.size() + s.size()) + 4096) return;
    // t = s + input: z[|s| + p] >= |s| exactly when s occurs at p, and
    // z[|s| + p] >= n - p when the tail from p is a prefix of s.
    std::string t;
    t.reserve(s.size() + input_.size());
    t += s;
    t += input_;
    const std::vector<uint32_t> z = z_function(t);
    const size_t n = input_.size();
    l.occurs.assign(n / 64 + 1, 0);
    l.tail_prefix.assign(n / 64 + 1, 0);
    for (size_t p = 0; p < n; ++p) {
      const size_t zp = z[s.size() + p];
      if (zp >= s.size()) set(l.occurs, p);
      if (n - p < s.size() && zp >= n - p) set(l.tail_prefix, p);
    }
    l.ready = true;
  }

  const Tokenizer& t_;
  std::string_view input_;
  std::unordered_map<uint32_t, Long> longs_;
};

Result<std::vector<Segment>> Tokenizer::tokenize_built(std::string_view input) const {
  Scan scan(*this, input);
  std::vector<Segment> out;
  auto push = [&out, input](size_t start, size_t end) {
    out.push_back(Segment{std::string(input.substr(start, end - start)), start, end, out.size()});
  };
  const size_t n = input.size();
  size_t pos = 0;
  while (pos < n) {
    if (auto l = scan.match(pos)) {
      push(pos, pos + *l);
      pos += *l;
      continue;
    }
    if (scan.inside(pos)) {
      push(pos, n);
      break;
    }
    size_t len = 0;
    const char32_t first = support::utf8::decode(input, pos, len);
    if (is_delimiter(first)) {
      pos += len;
      continue;
    }
    // A word: runs until a delimiter, or a special (or the partial special
    // that ends the input) that does not sit inside an identifier.
    size_t end = pos;
    char32_t prev = 0;
    for (size_t p = pos; p < n;) {
      size_t clen = 0;
      const char32_t ch = support::utf8::decode(input, p, clen);
      if (is_delimiter(ch)) break;
      if (p != pos) {
        if (scan.match(p) && !(ascii_word(prev) && ascii_word(ch))) break;
        if (scan.inside(p) && !(alnum_or_underscore(prev) && alnum_or_underscore(ch))) break;
      }
      prev = ch;
      p += clen;
      end = p;
    }
    if (end == pos) return Err{"Found weird unexpected char !"};
    push(pos, end);
    pos = end;
  }
  return out;
}

}  // namespace tavrel::engine::grammar::tokenizer
