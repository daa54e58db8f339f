// The translated intermediate form of a pattern (what regex-syntax calls
// its HIR), built only through smart constructors that apply the same
// simplifications: adjacent literals merge and empties vanish inside a
// concatenation, nested alternations flatten, an alternation of single
// characters or of classes becomes one class, a common leading prefix of
// concatenation branches is factored out, a repetition of something that
// only matches the empty text is cut to at most one copy, {0} is empty and
// {1} is its operand. Its depth is bounded by the parser's nesting limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "regex/parse/class_set.h"

namespace tavrel::regex::parse {

// Look-around assertions; all translate to the empty text, but they are
// told apart when branches are compared for a common prefix.
enum class Look : uint8_t {
  Start,
  End,
  StartLF,
  EndLF,
  StartCRLF,
  EndCRLF,
  WordAscii,
  WordAsciiNegate,
  WordUnicode,
  WordUnicodeNegate,
  WordStartAscii,
  WordEndAscii,
  WordStartUnicode,
  WordEndUnicode,
  WordStartHalfAscii,
  WordEndHalfAscii,
  WordStartHalfUnicode,
  WordEndHalfUnicode
};

struct Hir {
  enum class Kind : uint8_t { Empty, Literal, Class, Look, Repetition, Capture, Concat, Alternation };
  Kind kind = Kind::Empty;
  std::string literal;          // Literal: UTF-8 bytes, never empty
  ClassSet cls;                 // Class: never a single character
  Look look = Look::Start;      // Look
  uint32_t min = 0;             // Repetition
  std::optional<uint32_t> max;  // Repetition; none: unbounded
  bool greedy = true;           // Repetition
  uint32_t capture_index = 0;   // Capture
  std::vector<Hir> subs;        // Repetition, Capture: one; Concat, Alternation: two or more
  // Whether the longest text this can match is the empty text.
  bool max_len_zero = true;

  bool operator==(const Hir& other) const;
};

Hir hir_empty();
// The class that matches nothing.
Hir hir_fail();
Hir hir_literal(std::string bytes);
Hir hir_class(ClassSet cls);
Hir hir_look(Look look);
Hir hir_repetition(Hir sub, uint32_t min, std::optional<uint32_t> max, bool greedy);
Hir hir_capture(uint32_t index, Hir sub);
Hir hir_concat(std::vector<Hir> subs);
Hir hir_alternation(std::vector<Hir> subs);

}  // namespace tavrel::regex::parse
