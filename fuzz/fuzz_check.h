// What every fuzz target shares: turning fuzz bytes into text a Python
// caller could pass (valid UTF-8), and the check that reports a broken
// relation as a finding (message on stderr, then abort).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "regex/utf8.h"

namespace tavrel::fuzz {

// Python strings are valid UTF-8: malformed bytes become U+FFFD, and the
// text is cut after `max_chars` characters.
inline std::string as_text(std::string_view bytes, size_t max_chars = static_cast<size_t>(-1)) {
  std::string out;
  size_t n = 0;
  regex::utf8::for_each(bytes, [&](char32_t c, size_t, size_t) {
    if (n++ < max_chars) regex::utf8::append(out, c);
  });
  return out;
}

[[noreturn]] inline void fail(const char* file, int line, const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n%s\n", file, line, what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace tavrel::fuzz

// CHECK(cond, detail): `detail` (a std::string expression) is built only
// when the check fails.
#define CHECK(cond, detail)                                        \
  do {                                                             \
    if (!(cond)) ::tavrel::fuzz::fail(__FILE__, __LINE__, #cond, (detail)); \
  } while (0)
