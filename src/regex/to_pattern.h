// Writes a Regex back as pattern text. The text is not always readable by
// the pattern reader: the empty language is written "(?!)" and range
// bounds are written unescaped.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "regex/regex.h"

namespace tavrel::regex::ops {

// The longest pattern text written, in UTF-8 bytes. A pattern the reader
// accepts has at most measure::kMaxTreeNodes nodes and a node prints in at
// most 7 bytes on average (an 11-byte range and half of a 3-byte union), so
// every pattern read prints back within it (112 MiB); only values with
// shared subtrees, such as repeated derivatives, go past it.
inline constexpr uint64_t kMaxPatternBytes = uint64_t{1} << 27;

// Thrown by to_pattern, before anything is written, for a text longer than
// kMaxPatternBytes: "pattern text too large: {bytes} bytes, more than
// 134217728".
struct PatternTooLong : std::length_error {
  explicit PatternTooLong(uint64_t bytes);
};

std::string to_pattern(const Regex& r);

}  // namespace tavrel::regex::ops
