// The Python classes Regex and PrefixStatus.
#include "ffi/python/regex.h"

#include <string_view>
#include <utility>

#include "regex/ops.h"
#include "regex/to_pattern.h"
#include "support/utf8.h"

namespace tavrel::ffi::python::regex {

namespace {

namespace ops = tavrel::regex::ops;
using tavrel::regex::Regex;

// Extensible and Prefix carry the remaining regex, moved out of the engine status. Complete and
// NoMatch carry none.
PyPrefixStatus from_engine(ops::PrefixStatus status) {
  using Kind = ops::PrefixStatus::Kind;
  switch (status.kind) {
    case Kind::Extensible: return {"extensible", std::move(status.rest)};
    case Kind::Complete: return {"complete", std::nullopt};
    case Kind::Prefix: return {"prefix", std::move(status.rest)};
    case Kind::NoMatch: return {"no_match", std::nullopt};
  }
  // Reached only if the engine returns a kind outside the four handled above.
  throw std::logic_error("unknown prefix classification");
}

// Runs f, reporting an expression or a pattern text too large to build as
// a ValueError.
template <class F>
auto bounded(F&& f) {
  // Only TooLarge and PatternTooLong become ValueError. Any other exception passes through
  // unchanged.
  try {
    return f();
  } catch (const ops::TooLarge& e) {
    throw binding::ValueError(e.what());
  } catch (const ops::PatternTooLong& e) {
    throw binding::ValueError(e.what());
  }
}

// to_pattern runs inside bounded so that str(), repr() and to_pattern() raise ValueError for a
// pattern too long to render.
std::string pattern_of(const Regex& r) {
  return bounded([&] { return ops::to_pattern(r); });
}

}  // namespace

TAVREL_PY_DEFINE(PyRegex, cls) {
  cls.constructor("Regex(pattern)", [](std::string_view pattern) {
    Result<Regex> parsed = Regex::from_str(pattern);
    // The parser's message follows the "invalid regex: " prefix.
    if (!parsed) throw binding::ValueError("invalid regex: " + parsed.error());
    return PyRegex{std::move(parsed).value()};
  });
  // matches runs outside bounded, so a size error from it is not turned into a ValueError here.
  cls.method("matches($self, text)", "Whether `text` is a complete match.",
             [](const PyRegex& self, std::string_view text) { return ops::matches(self.inner, text); });
  cls.method("prefix_match($self, prefix)", "Classify `prefix` as a match, a partial prefix, or no match.",
             [](const PyRegex& self, std::string_view prefix) {
               return from_engine(bounded([&] { return ops::prefix_match(self.inner, prefix); }));
             });
  cls.method("derivative($self, text)", "The regex remaining after consuming `text`.",
             [](const PyRegex& self, std::string_view text) {
               // The derivative over the whole text is taken in one call; size errors become
               // ValueError.
               return PyRegex{bounded([&] { return ops::derivative(self.inner, text); })};
             });
  cls.method("deriv($self, character)", "The regex remaining after consuming one character.",
             [](const PyRegex& self, std::string_view character) {
               // The argument must be exactly one UTF-8 code point. decode reports in len how many
               // bytes the first one used. "ab" fails because len is 1 against size 2, while a
               // two-byte "é" passes because len and size are both 2.
               if (character.empty()) throw binding::ValueError("character must be a non-empty string");
               size_t len = 0;
               char32_t c = tavrel::support::utf8::decode(character, 0, len);
               if (len != character.size()) throw binding::ValueError("character must be a single Unicode character");
               return PyRegex{bounded([&] { return ops::deriv(self.inner, c); })};
             });
  cls.method("is_empty($self)", "Whether this regex matches nothing at all.",
             [](const PyRegex& self) { return ops::is_empty(self.inner); });
  cls.method("is_nullable($self)", "Whether the empty string is a match.",
             [](const PyRegex& self) { return ops::is_nullable(self.inner); });
  cls.method("match_len($self, text)", "Length of the longest prefix of `text` that is a complete match.",
             [](const PyRegex& self, std::string_view text) { return ops::match_len(self.inner, text); });
  cls.method("to_pattern($self)", "Render back to source pattern syntax.",
             [](const PyRegex& self) { return pattern_of(self.inner); });
  cls.str([](const PyRegex& self) { return pattern_of(self.inner); });
  cls.repr([](const PyRegex& self) { return "Regex(" + pattern_of(self.inner) + ")"; });
}

TAVREL_PY_DEFINE(PyPrefixStatus, cls) {
  cls.getter("kind", nullptr, [](const PyPrefixStatus& self) { return self.kind; });
  cls.getter("regex", nullptr, [](const PyPrefixStatus& self) -> std::optional<PyRegex> {
    if (!self.regex) return std::nullopt;
    return PyRegex{*self.regex};
  });
  // Extensible counts as complete, because the prefix already matches.
  cls.method("is_complete($self)", "Whether the prefix is itself a complete or extensible match.",
             [](const PyPrefixStatus& self) { return self.kind == "complete" || self.kind == "extensible"; });
  cls.method("is_prefix($self)", "Whether the prefix could still be completed, but isn't a match yet.",
             [](const PyPrefixStatus& self) { return self.kind == "prefix"; });
  cls.method("is_extensible($self)", "Whether the prefix is a complete match that could also be extended.",
             [](const PyPrefixStatus& self) { return self.kind == "extensible"; });
  cls.method("is_no_match($self)", "Whether the prefix cannot lead to any match.",
             [](const PyPrefixStatus& self) { return self.kind == "no_match"; });
  cls.repr([](const PyPrefixStatus& self) {
    std::string out = "PrefixStatus." + self.kind;
    // The remaining regex is shown in parentheses only for the kinds that carry one, as in
    // "PrefixStatus.prefix(pattern)".
    if (self.regex) out += "(" + pattern_of(*self.regex) + ")";
    return out;
  });
}

}  // namespace tavrel::ffi::python::regex
