// UTF-8 encoding and decoding of Unicode scalar values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrel::support::utf8 {

// Appends the UTF-8 form of c to out.
void append(std::string& out, char32_t c);
std::string encode(char32_t c);

// Decodes the character starting at s[pos]; sets len to its byte length.
// Malformed input decodes as U+FFFD, one byte at a time, so callers never
// stall on bytes that are not UTF-8.
char32_t decode(std::string_view s, size_t pos, size_t& len);

// decode with the ASCII case inline, for per-character loops.
inline char32_t decode_fast(std::string_view s, size_t pos, size_t& len) {
  const auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) {
    len = 1;
    return b;
  }
  return decode(s, pos, len);
}

// Calls f(c, byte_offset, byte_len) for every character of s, in order.
template <class F>
void for_each(std::string_view s, F&& f) {
  size_t pos = 0;
  while (pos < s.size()) {
    size_t len = 0;
    char32_t c = decode(s, pos, len);
    f(c, pos, len);
    pos += len;
  }
}

// Number of characters in s.
size_t length(std::string_view s);

}  // namespace tavrel::support::utf8
