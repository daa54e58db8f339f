// The tokenizer. Matching goes through buckets of the sorted specials keyed
// by their first byte, which keeps the "first special in sorted order"
// answer (a special can only match text that starts with its first byte)
// while trying only the few specials that can match at a position.
#include "engine/grammar/tokenizer.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "regex/utf8.h"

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
  if (std::find(specials_.begin(), specials_.end(), text) != specials_.end()) return;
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

Result<std::vector<Segment>> Tokenizer::tokenize(std::string_view input) {
  build();
  std::vector<Segment> out;
  auto push = [&out, input](size_t start, size_t end) {
    out.push_back(Segment{std::string(input.substr(start, end - start)), start, end, out.size()});
  };
  const size_t n = input.size();
  size_t pos = 0;
  while (pos < n) {
    const std::string_view rest = input.substr(pos);
    if (auto l = match_at(rest)) {
      push(pos, pos + *l);
      pos += *l;
      continue;
    }
    if (ends_inside_special(rest)) {
      push(pos, n);
      break;
    }
    size_t len = 0;
    const char32_t first = regex::utf8::decode(input, pos, len);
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
      const char32_t ch = regex::utf8::decode(input, p, clen);
      if (is_delimiter(ch)) break;
      if (p != pos) {
        const std::string_view from = input.substr(p);
        if (match_at(from) && !(ascii_word(prev) && ascii_word(ch))) break;
        if (ends_inside_special(from) && !(alnum_or_underscore(prev) && alnum_or_underscore(ch))) break;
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
