// Character classes of the rule language, and UTF-8 to code points and back for them.
#include "typing/chars.h"

#include <unicode/uchar.h>

#include "support/utf8.h"

namespace tavrel::typing::chars {

// ASCII takes a fast path; other code points ask ICU for Alphabetic or a number category.
bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  UChar32 u = static_cast<UChar32>(c);
  if (u_isUAlphabetic(u)) return true;
  int8_t t = u_charType(u);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

// Digits may continue an identifier but never start one; '_' may do both.
bool is_ident_start(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return u_isUAlphabetic(static_cast<UChar32>(c));
}

bool is_ident_continue(char32_t c) { return c == '_' || is_alphanumeric(c); }

std::u32string decode(std::string_view s) {
  std::u32string out;
  // s.size() bounds the code point count from above, as each takes at least one byte.
  out.reserve(s.size());
  support::utf8::for_each(s, [&](char32_t c, size_t, size_t) { out.push_back(c); });
  return out;
}

std::string encode(std::u32string_view s) {
  std::string out;
  // Here s.size() is only a lower bound on bytes; longer characters grow the string.
  out.reserve(s.size());
  for (char32_t c : s) support::utf8::append(out, c);
  return out;
}

}  // namespace tavrel::typing::chars
