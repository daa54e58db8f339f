// A text read one character at a time against a value's language, for
// callers that extend many texts sharing prefixes (a trie walk): a state
// stands for the language left after the text read so far, so two texts
// that reach one state are followed by the same texts in the language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "regex/regex.h"

namespace tavrel::regex {

class Stepper {
 public:
  static constexpr uint32_t kDead = UINT32_MAX;  // no text continues

  // Null when `r` is too large to compile (Regex::compiled is null).
  static std::unique_ptr<Stepper> build(const Regex& r);
  ~Stepper();
  Stepper(const Stepper&) = delete;
  Stepper& operator=(const Stepper&) = delete;

  uint32_t start();
  // The state after `c` from `s` (kDead stays kDead).
  uint32_t step(uint32_t s, char32_t c);
  // States made so far; a caller bounds its memory with it.
  size_t states() const;

  struct Impl;

 private:
  explicit Stepper(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavrel::regex
