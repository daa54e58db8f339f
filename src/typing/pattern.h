// The regular language a type leaf holds, with the literal-text reading and
// printing of type text. A literal read from text keeps the text and builds
// its `Regex` (a chain of one node per character) only when something asks
// for it: most leaves are compared, hashed and printed, never matched.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "regex/regex.h"

namespace tavrel::typing::pattern {

class Pattern {
 public:
  // The empty language.
  Pattern() = default;
  explicit Pattern(regex::Regex regex) : regex_(std::move(regex)) {}
  Pattern(const Pattern& o) : regex_(o.regex_), text_(o.text_) {}
  Pattern(Pattern&& o) noexcept
      : regex_(std::move(o.regex_)), text_(std::move(o.text_)), built_(o.built_.exchange(nullptr)) {}
  Pattern& operator=(const Pattern& o);
  Pattern& operator=(Pattern&& o) noexcept;
  ~Pattern() { delete built_.load(std::memory_order_acquire); }

  // Literal type text: trimmed, one pair of single quotes removed.
  static Pattern raw(std::string_view text);

  // The language as a `Regex`: for a kept literal, `Regex::literal` of its
  // text, built on the first call and kept (thread-safe).
  const regex::Regex& regex() const;
  // The text of a literal kept as text (non-empty, valid UTF-8), else null.
  const std::string* literal_text() const { return text_.empty() ? nullptr : &text_; }

  // The literal text for a plain literal, else the expression's readable text.
  std::string to_string() const;
  // Structural, as the `Regex` values compare and hash.
  bool operator==(const Pattern& o) const;
  size_t hash() const;

 private:
  regex::Regex regex_;  // the language, unless text_ holds it
  std::string text_;    // a literal kept as text, or empty
  // regex() of a kept literal, once built.
  mutable std::atomic<const regex::Regex*> built_{nullptr};
};

}  // namespace tavrel::typing::pattern
