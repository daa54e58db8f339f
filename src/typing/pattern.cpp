// Leaf patterns: literal type text to a `Regex` and back to text.
#include "typing/pattern.h"

#include "support/text.h"

namespace tavrel::typing::pattern {

Pattern Pattern::raw(std::string_view text) {
  std::string_view t = support::text::trim(text);
  if (t.size() > 1 && t.front() == '\'' && t.back() == '\'') t = t.substr(1, t.size() - 2);
  return Pattern{regex::Regex::literal(t)};
}

std::string Pattern::to_string() const {
  if (auto lit = regex.literal_value()) return *lit;
  return regex.to_string();
}

}  // namespace tavrel::typing::pattern
