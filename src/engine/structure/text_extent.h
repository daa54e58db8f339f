// How much room a text takes: its UTF-8 bytes (what the budget counts), its
// code points and the widest of them (what a Python str's length and layout
// need), and whether its bytes are UTF-8 at all. Counts saturate, so a sum
// past any budget stays past it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace tavrel::engine::structure::ast {

namespace saturating {
inline constexpr size_t kMax = std::numeric_limits<size_t>::max();
constexpr size_t add(size_t a, size_t b) {
  size_t r;
  return __builtin_add_overflow(a, b, &r) ? kMax : r;
}
constexpr size_t mul(size_t a, size_t b) {
  size_t r;
  return __builtin_mul_overflow(a, b, &r) ? kMax : r;
}
}  // namespace saturating

struct TextExtent {
  size_t bytes = 0;
  size_t chars = 0;
  uint32_t widest = 0;  // the largest code point past ASCII; 0 for ASCII text
  bool utf8 = true;     // false when some piece is not UTF-8 (chars then count what decoded)

  // This text followed by `o`.
  constexpr TextExtent& operator+=(const TextExtent& o) {
    bytes = saturating::add(bytes, o.bytes);
    chars = saturating::add(chars, o.chars);
    widest = std::max(widest, o.widest);
    utf8 = utf8 & o.utf8;
    return *this;
  }
  bool operator==(const TextExtent&) const = default;
};

// `e` repeated `n` times.
constexpr TextExtent repeated(const TextExtent& e, size_t n) {
  if (n == 0) return TextExtent{};
  return TextExtent{saturating::mul(e.bytes, n), saturating::mul(e.chars, n), e.widest, e.utf8};
}

namespace utf8 {

// The number of bytes of `c` in UTF-8.
constexpr size_t encoded_size(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// One UTF-8 sequence at p (before end): its code point and length, or
// length 0 when the bytes there are not UTF-8 (overlong forms, surrogates
// and values past U+10FFFF included).
struct Decoded {
  uint32_t c;
  size_t len;
};
inline Decoded decode(const unsigned char* p, const unsigned char* end) {
  const uint32_t b = p[0];
  if (b < 0x80) return {b, 1};
  size_t len;
  uint32_t c, min;
  if (b >= 0xC2 && b < 0xE0) {
    len = 2, c = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b < 0xF0) {
    len = 3, c = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b < 0xF5) {
    len = 4, c = b & 0x07, min = 0x10000;
  } else {
    return {0, 0};
  }
  if (static_cast<size_t>(end - p) < len) return {0, 0};
  for (size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return {0, 0};
    c = (c << 6) | (p[i] & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return {0, 0};
  return {c, len};
}

// How many bytes at the start of [p, p + n) are ASCII, eight at a time.
inline size_t ascii_prefix(const unsigned char* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull) break;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

}  // namespace utf8

// The extent of `text`.
inline TextExtent text_extent(std::string_view text) {
  TextExtent e;
  e.bytes = text.size();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  e.chars = utf8::ascii_prefix(p, text.size());
  p += e.chars;
  while (p < end) {
    if (*p < 0x80) {
      const size_t run = utf8::ascii_prefix(p, static_cast<size_t>(end - p));
      p += run, e.chars += run;
      continue;
    }
    const utf8::Decoded d = utf8::decode(p, end);
    if (d.len == 0) {
      e.utf8 = false;
      break;
    }
    e.widest = std::max(e.widest, d.c);
    p += d.len, ++e.chars;
  }
  return e;
}

}  // namespace tavrel::engine::structure::ast
