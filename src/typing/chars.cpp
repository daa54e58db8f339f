#include "typing/chars.h"

#include <unicode/uchar.h>

#include "regex/utf8.h"

namespace tavrel::typing::chars {

bool is_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  UChar32 u = static_cast<UChar32>(c);
  if (u_isUAlphabetic(u)) return true;
  int8_t t = u_charType(u);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool is_ident_start(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return u_isUAlphabetic(static_cast<UChar32>(c));
}

bool is_ident_continue(char32_t c) { return c == '_' || is_alphanumeric(c); }

std::string_view trim_start(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size()) {
    size_t len = 0;
    char32_t c = regex::utf8::decode(s, pos, len);
    if (!is_space(c)) break;
    pos += len;
  }
  return s.substr(pos);
}

std::string_view trim_end(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    // Step back to the start of the last character.
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    size_t len = 0;
    char32_t c = regex::utf8::decode(s, start, len);
    if (start + len != end) {
      // Not a well-formed character ending here: the last byte stands alone.
      break;
    }
    if (!is_space(c)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

std::u32string decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  regex::utf8::for_each(s, [&](char32_t c, size_t, size_t) { out.push_back(c); });
  return out;
}

std::string encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) regex::utf8::append(out, c);
  return out;
}

}  // namespace tavrel::typing::chars
