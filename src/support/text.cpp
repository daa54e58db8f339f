// White_Space from ICU and trimming by it.
#include "support/text.h"

#include <unicode/uchar.h>

#include "support/utf8.h"

namespace tavrel::support::text {

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::string_view trim_start(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size()) {
    size_t len = 0;
    const char32_t c = utf8::decode(s, pos, len);
    if (!is_white_space(c)) break;
    pos += len;
  }
  return s.substr(pos);
}

std::string_view trim_end(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    // Step back over at most three continuation bytes to a lead byte.
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    size_t len = 0;
    const char32_t c = utf8::decode(s, start, len);
    // Not a well-formed character ending here: the last byte stands alone.
    if (start + len != end) break;
    if (!is_white_space(c)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

}  // namespace tavrel::support::text
