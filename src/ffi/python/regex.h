// The Python classes Regex and PrefixStatus: the engine's own regular
// expressions (match, match length, derivatives, prefix classification,
// printing back to pattern text) and the result of classifying a prefix.
#pragma once

#include <optional>
#include <string>

#include "ffi/python/binding/binding.h"
#include "regex/regex.h"

namespace tavrel::ffi::python::regex {

// Python "Regex": one expression, owned and never changed.
struct PyRegex {
  TAVREL_PY_CLASS("Regex");
  tavrel::regex::Regex inner;
};

// Python "PrefixStatus": the kind text ("extensible", "complete", "prefix",
// "no_match") and, for "extensible" and "prefix", the rest expression.
struct PyPrefixStatus {
  TAVREL_PY_CLASS("PrefixStatus");
  std::string kind;
  std::optional<tavrel::regex::Regex> regex;
};

}  // namespace tavrel::ffi::python::regex
