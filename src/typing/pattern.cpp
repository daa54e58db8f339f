// Leaf patterns: literal type text to a language and back to text.
#include "typing/pattern.h"

#include <memory>

#include "support/text.h"
#include "support/utf8.h"

namespace tavrel::typing::pattern {

namespace {

// Whether every character decodes as written: only then is the text what
// the literal's `Regex` spells back.
bool valid_utf8(std::string_view s) {
  // Each step decodes one character and moves by its byte length, so the loop ends only after the
  // last character has been consumed.
  for (size_t pos = 0; pos < s.size();) {
    size_t len = 0;
    // A real U+FFFD in the text takes three bytes, so a U+FFFD result of any other length marks
    // bytes that did not decode.
    if (support::utf8::decode_fast(s, pos, len) == 0xFFFD && len != 3) return false;
    pos += len;
  }
  return true;
}

}  // namespace

Pattern& Pattern::operator=(const Pattern& o) {
  // Building a temporary through the copy constructor leaves its cache empty, then the move
  // assignment takes it over, so two patterns never hold the same built pointer.
  if (this != &o) *this = Pattern(o);
  return *this;
}

Pattern& Pattern::operator=(Pattern&& o) noexcept {
  if (this != &o) {
    regex_ = std::move(o.regex_);
    text_ = std::move(o.text_);
    // The source's cached `Regex` moves here and the source's pointer becomes null, while the one
    // this pattern held before is freed; each pattern deletes only what it holds.
    delete built_.exchange(o.built_.exchange(nullptr), std::memory_order_acq_rel);
  }
  return *this;
}

Pattern Pattern::raw(std::string_view text) {
  std::string_view t = support::text::trim(text);
  // For example, " 'ab' " becomes "ab", while a lone "'" is kept because removing quotes needs at
  // least two characters.
  if (t.size() > 1 && t.front() == '\'' && t.back() == '\'') t = t.substr(1, t.size() - 2);
  Pattern p;
  // An empty `text_` is what marks `regex_` as the language, so empty or undecodable text must go
  // into `regex_` at once.
  if (t.empty() || !valid_utf8(t)) p.regex_ = regex::Regex::literal(t);
  else p.text_ = std::string(t);
  return p;
}

const regex::Regex& Pattern::regex() const {
  if (text_.empty()) return regex_;
  if (const regex::Regex* r = built_.load(std::memory_order_acquire)) return *r;
  auto fresh = std::make_unique<const regex::Regex>(regex::Regex::literal(text_));
  const regex::Regex* expected = nullptr;
  // If two threads race, both build a `Regex`, but only one pointer is published. The loser's copy
  // is freed by its `unique_ptr`, and the failed exchange puts the winner's pointer in `expected`.
  if (built_.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) return *fresh.release();
  return *expected;  // another thread published first
}

std::string Pattern::to_string() const {
  if (!text_.empty()) return text_;
  if (auto lit = regex_.literal_value()) return *lit;
  return regex_.to_string();
}

bool Pattern::operator==(const Pattern& o) const {
  if (!text_.empty() && !o.text_.empty()) return text_ == o.text_;
  if (text_.empty() && o.text_.empty()) return regex_ == o.regex_;
  // When one side is kept text and the other is a `Regex`, comparing hashes first can reject a
  // mismatch before `regex()` builds the literal's chain.
  return hash() == o.hash() && regex() == o.regex();
}

size_t Pattern::hash() const { return text_.empty() ? regex_.hash() : regex::Regex::literal_hash(text_); }

}  // namespace tavrel::typing::pattern
