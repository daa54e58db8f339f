// UTF-8 as the regular expressions see it: the shared support unit's.
#pragma once

#include "support/utf8.h"

namespace tavrel::regex {
namespace utf8 = support::utf8;
}  // namespace tavrel::regex
