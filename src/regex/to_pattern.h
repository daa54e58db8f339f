// Writes a Regex back as pattern text. The text is not always readable by
// the pattern reader: the empty language is written "(?!)" and range
// bounds are written unescaped.
#pragma once

#include <string>

#include "regex/regex.h"

namespace tavrel::regex::ops {

std::string to_pattern(const Regex& r);

}  // namespace tavrel::regex::ops
