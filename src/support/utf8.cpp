// UTF-8 helpers shared by every subsystem that reads text one character
// at a time.
#include "support/utf8.h"

namespace tavrel::support::utf8 {

// Picks the form by range: U+00E9 gives 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode(char32_t c) {
  std::string s;
  append(s, c);
  return s;
}

// Reads s[pos] unconditionally, so pos must be below s.size(). The lead byte fixes the count of
// continuation bytes and the least value that may use that many.
char32_t decode(std::string_view s, size_t pos, size_t& len) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  size_t need;
  char32_t c;
  char32_t min;
  if (b0 < 0x80) {
    len = 1;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    need = 1, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    need = 2, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    need = 3, c = b0 & 0x07, min = 0x10000;
  } else {
    len = 1;
    return 0xFFFD;
  }
  // A sequence cut off by the end of s decodes as U+FFFD of length 1, so the next call starts at
  // pos+1.
  if (pos + need >= s.size()) {
    len = 1;
    return 0xFFFD;
  }
  for (size_t i = 1; i <= need; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) {
      len = 1;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // Rejects overlong forms, values past U+10FFFF and surrogates: C0 80 builds 0, which is below
  // the two-byte minimum 0x80.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    len = 1;
    return 0xFFFD;
  }
  len = need + 1;
  return c;
}

// Each malformed byte counts as one character, since decode yields it alone.
size_t length(std::string_view s) {
  size_t n = 0;
  for_each(s, [&](char32_t, size_t, size_t) { ++n; });
  return n;
}

}  // namespace tavrel::support::utf8
