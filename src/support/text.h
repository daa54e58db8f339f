// Text helpers every layer shares: the Unicode White_Space property and
// trimming by it. Grammar lines, rule blocks and type text all trim the same
// way, so a character counts as space in one exactly when it does in another.
#pragma once

#include <string_view>

namespace tavrel::support::text {

// The White_Space property of Unicode.
bool is_white_space(char32_t c);

// `s` without White_Space characters at the start, the end, or both. A
// malformed UTF-8 sequence is never space, so trimming stops at it.
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
std::string_view trim(std::string_view s);

}  // namespace tavrel::support::text
