// Internal to the regex operations: the derivative walk shared by deriv
// and prefix classification.
#pragma once

#include "regex/regex.h"

namespace tavrel::regex::ops::detail {

// simplify(deriv(r, c)) for an r that simplify returns unchanged, built
// directly with the simplifying constructors below (no unsimplified tree in
// between). Folding it over a text from simplify(r) yields exactly
// simplify(derivative(r, text)).
Regex simplified_deriv(const Regex& r, char32_t c);

// simplify's rules for one Concat or Union whose sides are already simplified.
Regex simplify_cat(Regex a, Regex b);
Regex simplify_or(Regex a, Regex b);

}  // namespace tavrel::regex::ops::detail
