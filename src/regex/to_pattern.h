// Writes a Regex back as pattern text. The text is not always readable by
// the pattern reader: the empty language is written "(?!)" and range
// bounds are written unescaped.
#pragma once

#include <cstdint>
#include <string>

#include "regex/regex.h"

namespace tavrel::regex::ops {

// A text longer than this is not built: to_pattern throws std::bad_alloc
// (MemoryError in Python). Only values with shared subtrees, such as
// repeated derivatives, come near it.
inline constexpr uint64_t kMaxPatternBytes = uint64_t{1} << 32;

std::string to_pattern(const Regex& r);

}  // namespace tavrel::regex::ops
