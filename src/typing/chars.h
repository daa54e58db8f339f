// Character classes of rule and type text: Unicode white space for trimming,
// and the identifier classes of the rule language.
#pragma once

#include <string>
#include <string_view>

#include "support/text.h"

namespace tavrel::typing::chars {

// Alphabetic property, or general category Nd/Nl/No.
bool is_alphanumeric(char32_t c);
// ASCII letter, '_' or alphabetic.
bool is_ident_start(char32_t c);
// Alphanumeric or '_'.
bool is_ident_continue(char32_t c);

// `s` without white space at either end.
using support::text::trim;
using support::text::trim_end;
using support::text::trim_start;

std::u32string decode(std::string_view s);
std::string encode(std::u32string_view s);

}  // namespace tavrel::typing::chars
