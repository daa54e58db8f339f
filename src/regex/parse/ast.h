// The parsed syntax of a pattern, before any translation: one node per
// syntactic construct, as written. Every node records its nesting height
// (the number of nesting constructs on its deepest path, itself included),
// which the parser checks against the nesting limit as each node is made,
// so no tree deeper than the limit is ever built.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrel::regex::parse::ast {

// The most nesting constructs a path through a pattern may hold.
inline constexpr uint32_t kNestLimit = 250;
static_assert(kNestLimit < 255, "heights are kept in a byte");

enum class Flag : uint8_t { CaseInsensitive, MultiLine, DotMatchesNewLine, SwapGreed, Unicode, Crlf, IgnoreWhitespace };

// A flag list such as "i-s": each flag with its new state, in order.
struct Flags {
  std::vector<std::pair<Flag, bool>> items;
};

enum class LiteralKind : uint8_t { Verbatim, Escaped, HexFixedX, HexOther };

struct Literal {
  char32_t c = 0;
  LiteralKind kind = LiteralKind::Verbatim;
  // The byte a \xNN escape stands for when Unicode is off.
  std::optional<uint8_t> byte() const {
    if (kind == LiteralKind::HexFixedX && c <= 0xFF) return static_cast<uint8_t>(c);
    return std::nullopt;
  }
};

enum class AssertionKind : uint8_t {
  StartLine,
  EndLine,
  StartText,
  EndText,
  WordBoundary,
  NotWordBoundary,
  WordStartAngle,
  WordEndAngle,
  WordStart,
  WordEnd,
  WordStartHalf,
  WordEndHalf
};

enum class PerlKind : uint8_t { Digit, Space, Word };
struct ClassPerl {
  PerlKind kind;
  bool negated;
};

struct ClassUnicode {
  bool negated = false;    // \P
  bool not_equal = false;  // \p{name!=value}
  bool has_value = false;
  std::string name;
  std::string value;
};

enum class AsciiKind : uint8_t {
  Alnum,
  Alpha,
  Ascii,
  Blank,
  Cntrl,
  Digit,
  Graph,
  Lower,
  Print,
  Punct,
  Space,
  Upper,
  Word,
  Xdigit
};
struct ClassAscii {
  AsciiKind kind;
  bool negated;
};

struct ClassSet;
struct ClassBracketed {
  bool negated = false;
  std::unique_ptr<ClassSet> kind;
};

// One member of a bracket class.
struct ClassSetItem {
  enum class Kind : uint8_t { Empty, Literal, Range, Ascii, Unicode, Perl, Bracketed, Union } kind = Kind::Empty;
  Literal lit;      // Literal; Range start
  Literal lit_end;  // Range end
  ClassAscii ascii{};
  std::unique_ptr<ClassUnicode> unicode;  // Unicode; out of line, as few items are
  ClassPerl perl{};
  std::unique_ptr<ClassBracketed> bracketed;
  std::vector<ClassSetItem> items;  // Union
  uint32_t height = 0;
};

enum class ClassOp : uint8_t { Intersection, Difference, SymmetricDifference };

// Either an item or a binary operation on two sets.
struct ClassSet {
  bool is_op = false;
  ClassSetItem item;
  ClassOp op = ClassOp::Intersection;
  std::unique_ptr<ClassSet> lhs, rhs;
  uint32_t height = 0;
};

enum class RepKind : uint8_t { ZeroOrOne, ZeroOrMore, OneOrMore, Exactly, AtLeast, Bounded };

enum class GroupKind : uint8_t { CaptureIndex, CaptureName, NonCapturing };

// Payloads few nodes carry, kept out of line so a long literal stays small.
struct AstExtra {
  Flags flags;                            // Flags; Group (NonCapturing)
  std::unique_ptr<ClassUnicode> unicode;  // ClassUnicode
  std::string name;                       // Group (CaptureName)
  std::u32string chars;                   // Literals
};

struct Ast {
  enum class Kind : uint8_t {
    Empty,
    Flags,
    Literal,
    Dot,
    Assertion,
    ClassUnicode,
    ClassPerl,
    ClassBracketed,
    Repetition,
    Group,
    Alternation,
    Concat,
    // Two or more plain characters (no \xNN byte escapes) in a row, held as
    // one item of a concatenation, never alone: they read as the Literal
    // items they stand for, at a few bytes each.
    Literals
  } kind = Kind::Empty;
  AssertionKind assertion = AssertionKind::StartLine;  // Assertion
  ClassPerl perl{};                                    // ClassPerl
  RepKind rep = RepKind::ZeroOrMore;                   // Repetition
  bool greedy = true;                                  // Repetition
  GroupKind group = GroupKind::CaptureIndex;           // Group
  uint8_t height = 0;                                  // at most kNestLimit
  Literal lit;                                         // Literal
  uint32_t min = 0, max = 0;                           // Repetition
  uint32_t capture_index = 0;                          // Group
  // A lower bound of the automaton weight of this node's translation (its
  // nodes, each class counted once), or 0 when the translation may vanish
  // from a concatenation; the parser adds these up to refuse a pattern as
  // soon as its weight is certain to pass the bound. Saturates.
  uint32_t weight = 0;
  // Repetition and Group: one child; Alternation and Concat: the children.
  std::vector<Ast> children;
  std::unique_ptr<ClassBracketed> bracketed;  // ClassBracketed
  std::unique_ptr<AstExtra> extra;

  AstExtra& x() {
    if (!extra) extra = std::make_unique<AstExtra>();
    return *extra;
  }
  const AstExtra& x() const {
    static const AstExtra none;
    return extra ? *extra : none;
  }
};

}  // namespace tavrel::regex::parse::ast
