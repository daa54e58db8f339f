// The translator walks the syntax tree in order, so a flag group changes
// the flags for everything after it up to the end of its enclosing group,
// across later branches too. Recursion is bounded by the nesting limit the
// parser enforced.
#include "regex/parse/translate.h"

#include <stdexcept>
#include <utility>

#include "regex/parse/from_hir.h"
#include "regex/parse/unicode_data.h"
#include "regex/utf8.h"

namespace tavrel::regex::parse {

namespace {

using ast::AsciiKind;
using ast::AssertionKind;
using ast::Ast;
using ast::ClassOp;
using ast::ClassPerl;
using ast::ClassSetItem;
using ast::ClassUnicode;
using ast::Flag;
using ast::Flags;
using ast::GroupKind;
using ast::Literal;
using ast::LiteralKind;
using ast::PerlKind;
using ast::RepKind;

// Carries a message from deep in the walk out to translate, the only place that catches it and
// turns it into an Err.
struct Failure {
  std::string message;
};

// Every refusal raised through fail gets this prefix; the budget's own message is thrown as it is,
// without it.
[[noreturn]] void fail(const std::string& what) { throw Failure{"regex parse error: " + what}; }

// Class ranges and literal characters held by the intermediate form. Each
// one that survives becomes at least one node of the final tree, so past
// the tree bound the pattern is too large; counting them as they are made
// keeps a text full of \w from taking memory far out of proportion.
class Budget {
 public:
  // Totals are kept for the whole translation, not per node, so many small charges add up: the
  // call that first pushes the sum past kMaxTreeNodes throws, and everything built so far is
  // discarded.
  void charge(uint64_t n) {
    used_ += n;
    if (used_ > kMaxTreeNodes) throw Failure{too_large_message()};
  }

 private:
  uint64_t used_ = 0;
};

// The flags in force at the current point of the walk. The defaults are the starting flags
// translate.h describes, and a Group copies and restores the whole struct around its body.
struct State {
  bool case_insensitive = false;
  bool multi_line = false;
  bool dot_matches_new_line = false;
  bool swap_greed = false;
  bool unicode = true;
  bool crlf = false;

  // Items are applied in order, so a later item for the same flag wins. IgnoreWhitespace only
  // affects how the text was read, so it changes nothing here.
  void apply(const Flags& flags) {
    for (auto& [f, on] : flags.items) {
      switch (f) {
        case Flag::CaseInsensitive: case_insensitive = on; break;
        case Flag::MultiLine: multi_line = on; break;
        case Flag::DotMatchesNewLine: dot_matches_new_line = on; break;
        case Flag::SwapGreed: swap_greed = on; break;
        case Flag::Unicode: unicode = on; break;
        case Flag::Crlf: crlf = on; break;
        case Flag::IgnoreWhitespace: break;
      }
    }
  }
};

// POSIX class names as ASCII ranges in ascending order; for example Space is 0x09 through 0x0D
// plus the space character.
std::vector<ClassRange> ascii_ranges(AsciiKind k) {
  switch (k) {
    case AsciiKind::Alnum: return {{'0', '9'}, {'A', 'Z'}, {'a', 'z'}};
    case AsciiKind::Alpha: return {{'A', 'Z'}, {'a', 'z'}};
    case AsciiKind::Ascii: return {{0x00, 0x7F}};
    case AsciiKind::Blank: return {{'\t', '\t'}, {' ', ' '}};
    case AsciiKind::Cntrl: return {{0x00, 0x1F}, {0x7F, 0x7F}};
    case AsciiKind::Digit: return {{'0', '9'}};
    case AsciiKind::Graph: return {{'!', '~'}};
    case AsciiKind::Lower: return {{'a', 'z'}};
    case AsciiKind::Print: return {{' ', '~'}};
    case AsciiKind::Punct: return {{'!', '/'}, {':', '@'}, {'[', '`'}, {'{', '~'}};
    case AsciiKind::Space: return {{'\t', '\r'}, {' ', ' '}};
    case AsciiKind::Upper: return {{'A', 'Z'}};
    case AsciiKind::Word: return {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
    case AsciiKind::Xdigit: return {{'0', '9'}, {'A', 'F'}, {'a', 'f'}};
  }
  return {};
}

const char* kNotUtf8 = "this could match text that is not valid UTF-8 (with Unicode off)";

class Translator {
 public:
  // Dispatches on the node kind. A Flags node changes st_ in place and yields an empty node, which
  // a Concat drops; Literals runs only ever reach here as children of a Concat, which expands them
  // itself.
  Hir run(const Ast& a) {
    switch (a.kind) {
      case Ast::Kind::Empty: return hir_empty();
      case Ast::Kind::Literals: throw std::logic_error("a run of characters outside a concatenation");
      case Ast::Kind::Flags: st_.apply(a.x().flags); return hir_empty();
      case Ast::Kind::Literal: return literal(a.lit);
      case Ast::Kind::Dot: return dot();
      case Ast::Kind::Assertion: return hir_look(look(a.assertion));
      case Ast::Kind::ClassUnicode: return make_class(unicode_class(*a.x().unicode));
      case Ast::Kind::ClassPerl: return make_class(perl_class(a.perl));
      case Ast::Kind::ClassBracketed: {
        ClassSet cls = set(*a.bracketed->kind);
        fold_and_negate(cls, a.bracketed->negated);
        return make_class(std::move(cls));
      }
      // The operand is translated first, under the flags in force before the operator. An absent
      // max means no upper bound, so for example + becomes min 1 and no max.
      case Ast::Kind::Repetition: {
        Hir sub = run(a.children[0]);
        uint32_t min = 0;
        std::optional<uint32_t> max;
        switch (a.rep) {
          case RepKind::ZeroOrOne: min = 0, max = 1; break;
          case RepKind::ZeroOrMore: min = 0; break;
          case RepKind::OneOrMore: min = 1; break;
          case RepKind::Exactly: min = a.min, max = a.min; break;
          case RepKind::AtLeast: min = a.min; break;
          case RepKind::Bounded: min = a.min, max = a.max; break;
        }
        // Under (?U) every quantifier's greed flips, so a*? turns greedy and a* turns lazy.
        bool greedy = st_.swap_greed ? !a.greedy : a.greedy;
        return hir_repetition(std::move(sub), min, max, greedy);
      }
      // Only a non-capturing group carries flags, as in (?i:ab), and they apply just to its body.
      // Restoring the saved state afterwards also ends any bare (?i) written inside the group,
      // whatever kind it is, at the closing parenthesis.
      case Ast::Kind::Group: {
        State saved = st_;
        if (a.group == GroupKind::NonCapturing) st_.apply(a.x().flags);
        Hir sub = run(a.children[0]);
        st_ = saved;
        if (a.group == GroupKind::NonCapturing) return sub;
        return hir_capture(a.capture_index, std::move(sub));
      }
      case Ast::Kind::Alternation: {
        std::vector<Hir> subs;
        // One output node per branch, in order, so the reservation is exact.
        subs.reserve(a.children.size());
        for (const Ast& c : a.children) subs.push_back(run(c));
        return hir_alternation(std::move(subs));
      }
      case Ast::Kind::Concat: {
        // Plain characters gather into one literal here rather than one
        // node each, which keeps a long literal cheap.
        std::vector<Hir> subs;
        // The UTF-8 bytes of consecutive characters that need no folding, waiting to become a
        // single literal node.
        std::string pending;
        // Called before any other node is appended and once at the end, so the pending characters
        // keep their place in the sequence.
        auto flush = [&] {
          if (!pending.empty()) subs.push_back(hir_literal(std::move(pending)));
          pending.clear();
        };
        // A literal joins the pending run only when it needs no folding: case-insensitivity is
        // off, or Unicode is off and the character is above 0x7F, where literal() would also emit
        // it unfolded. Anything else is flushed past and translated on its own, so (?i)a becomes a
        // class rather than part of the run.
        auto add = [&](const Ast& c) {
          if (c.kind == Ast::Kind::Literal) {
            char32_t ch = scalar(c.lit);
            if (!st_.case_insensitive || (!st_.unicode && ch > 0x7F)) {
              budget_.charge(1);
              utf8::append(pending, ch);
              return;
            }
          }
          flush();
          Hir h = run(c);
          // Dropping empty results keeps inline flag nodes out of the concatenation.
          if (h.kind != Hir::Kind::Empty) subs.push_back(std::move(h));
        };
        // Each character of a Literals run is handed to add() as a standalone verbatim Literal, so
        // it follows exactly the rule a single literal would.
        for (const Ast& c : a.children) {
          if (c.kind != Ast::Kind::Literals) {
            add(c);
            continue;
          }
          Ast one;
          one.kind = Ast::Kind::Literal;
          for (char32_t ch : c.x().chars) {
            one.lit = Literal{ch, LiteralKind::Verbatim};
            add(one);
          }
        }
        flush();
        return hir_concat(std::move(subs));
      }
    }
    return hir_empty();
  }

 private:
  // The character a literal stands for; with Unicode off a \xNN escape is a
  // byte, and only ASCII bytes are allowed.
  char32_t scalar(const Literal& lit) {
    if (st_.unicode) return lit.c;
    if (auto b = lit.byte()) {
      if (*b > 0x7F) fail(kNotUtf8);
      return *b;
    }
    return lit.c;
  }

  // Charged by range count, so a large Unicode class costs as many units as it has ranges.
  Hir make_class(ClassSet cls) {
    budget_.charge(cls.ranges().size());
    return hir_class(std::move(cls));
  }

  // One unit is charged for the literal, and make_class charges for the ranges again when folding
  // applies. With Unicode on, (?i)k becomes the class of k, K and U+212A KELVIN SIGN. With Unicode
  // off, only ASCII is folded, within a byte class; higher characters stay plain literals.
  Hir literal(const Literal& lit) {
    char32_t c = scalar(lit);
    budget_.charge(1);
    if (st_.case_insensitive) {
      if (st_.unicode) {
        ClassSet cls(false, {{c, c}});
        cls.case_fold_simple();
        return make_class(std::move(cls));
      }
      if (c <= 0x7F) {
        ClassSet cls(true, {{c, c}});
        cls.case_fold_simple();
        return make_class(std::move(cls));
      }
    }
    std::string bytes;
    utf8::append(bytes, c);
    return hir_literal(std::move(bytes));
  }

  // With Unicode off a dot is always refused. Otherwise (?s) matches every code point, CRLF mode
  // leaves out both \n (0x0A) and \r (0x0D), and the default leaves out only \n.
  Hir dot() {
    if (!st_.unicode) fail(kNotUtf8);
    if (st_.dot_matches_new_line) return make_class(ClassSet(false, {{0, 0x10FFFF}}));
    if (st_.crlf) return make_class(ClassSet(false, {{0, 9}, {0xB, 0xC}, {0xE, 0x10FFFF}}));
    return make_class(ClassSet(false, {{0, 9}, {0xB, 0x10FFFF}}));
  }

  // ^ and $ mean line edges only under (?m), and then (?R) picks the CRLF-aware forms; \A and \z
  // ignore both flags. The Unicode flag picks the word definition for every word assertion.
  Look look(AssertionKind k) {
    bool u = st_.unicode;
    switch (k) {
      // For example, under (?mR) ^ gives StartCRLF, under (?m) alone StartLF, and otherwise Start.
      case AssertionKind::StartLine: return st_.multi_line ? (st_.crlf ? Look::StartCRLF : Look::StartLF) : Look::Start;
      case AssertionKind::EndLine: return st_.multi_line ? (st_.crlf ? Look::EndCRLF : Look::EndLF) : Look::End;
      case AssertionKind::StartText: return Look::Start;
      case AssertionKind::EndText: return Look::End;
      case AssertionKind::WordBoundary: return u ? Look::WordUnicode : Look::WordAscii;
      case AssertionKind::NotWordBoundary: return u ? Look::WordUnicodeNegate : Look::WordAsciiNegate;
      // \< and \> translate exactly like \b{start} and \b{end}.
      case AssertionKind::WordStartAngle:
      case AssertionKind::WordStart: return u ? Look::WordStartUnicode : Look::WordStartAscii;
      case AssertionKind::WordEndAngle:
      case AssertionKind::WordEnd: return u ? Look::WordEndUnicode : Look::WordEndAscii;
      case AssertionKind::WordStartHalf: return u ? Look::WordStartHalfUnicode : Look::WordStartHalfAscii;
      case AssertionKind::WordEndHalf: return u ? Look::WordEndHalfUnicode : Look::WordEndHalfAscii;
    }
    return Look::Start;
  }

  // Case folding comes before negation, so (?i)[^k] excludes every k.
  void fold_and_negate(ClassSet& cls, bool negated) {
    if (st_.case_insensitive) cls.case_fold_simple();
    if (negated) cls.negate();
    if (cls.is_bytes() && !cls.is_ascii()) fail(kNotUtf8);
  }

  // \P and != each negate, so they cancel: \P{sc!=Greek} means the same as \p{sc=Greek}.
  ClassSet unicode_class(const ClassUnicode& u) {
    if (!st_.unicode) fail("Unicode classes are not allowed with Unicode off");
    auto r = unicode::property_class(u.name, u.has_value, u.value);
    if (!r) fail(r.error());
    ClassSet cls(false, std::move(*r));
    fold_and_negate(cls, u.negated != u.not_equal);
    return cls;
  }

  ClassSet perl_class(const ClassPerl& p) {
    // With Unicode off the class starts out as a byte class, so a negation stays within bytes and
    // is then refused at the end if it reaches past ASCII.
    ClassSet cls(!st_.unicode);
    if (st_.unicode) {
      switch (p.kind) {
        case PerlKind::Digit: cls = ClassSet(false, unicode::perl_digit()); break;
        case PerlKind::Space: cls = ClassSet(false, unicode::perl_space()); break;
        case PerlKind::Word: cls = ClassSet(false, unicode::perl_word()); break;
      }
    } else {
      AsciiKind k = p.kind == PerlKind::Digit   ? AsciiKind::Digit
                    : p.kind == PerlKind::Space ? AsciiKind::Space
                                                : AsciiKind::Word;
      cls = ClassSet(true, ascii_ranges(k));
    }
    // Perl classes are closed under case folding already.
    if (p.negated) cls.negate();
    if (cls.is_bytes() && !cls.is_ascii()) fail(kNotUtf8);
    return cls;
  }

  // scalar already refuses escaped bytes above 0x7F; this also refuses literal characters above
  // 0x7F with Unicode off.
  uint32_t class_char(const Literal& lit) {
    char32_t c = scalar(lit);
    if (!st_.unicode && c > 0x7F) fail("non-ASCII characters are not allowed in a class with Unicode off");
    return c;
  }

  // Both operands are folded before the operation. In (?i)[\w--k], folding the right side removes
  // k, K and U+212A; if only the final result were folded, K would come back.
  ClassSet set(const ast::ClassSet& s) {
    if (!s.is_op) return item(s.item);
    ClassSet lhs = set(*s.lhs);
    ClassSet rhs = set(*s.rhs);
    if (st_.case_insensitive) {
      rhs.case_fold_simple();
      lhs.case_fold_simple();
    }
    switch (s.op) {
      case ClassOp::Intersection: lhs.intersect(rhs); break;
      case ClassOp::Difference: lhs.difference(rhs); break;
      case ClassOp::SymmetricDifference: lhs.symmetric_difference(rhs); break;
    }
    return lhs;
  }

  // Each item is built in the current mode, as a byte class when Unicode is off. Nested brackets
  // and ASCII classes fold and negate themselves before they are combined.
  ClassSet item(const ClassSetItem& it) {
    ClassSet cls(!st_.unicode);
    switch (it.kind) {
      case ClassSetItem::Kind::Empty: break;
      case ClassSetItem::Kind::Literal: {
        uint32_t c = class_char(it.lit);
        cls.push(c, c);
        break;
      }
      case ClassSetItem::Kind::Range: cls.push(class_char(it.lit), class_char(it.lit_end)); break;
      case ClassSetItem::Kind::Ascii:
        cls = ClassSet(!st_.unicode, ascii_ranges(it.ascii.kind));
        fold_and_negate(cls, it.ascii.negated);
        break;
      case ClassSetItem::Kind::Unicode: cls = unicode_class(*it.unicode); break;
      case ClassSetItem::Kind::Perl: cls = perl_class(it.perl); break;
      case ClassSetItem::Kind::Bracketed:
        cls = set(*it.bracketed->kind);
        fold_and_negate(cls, it.bracketed->negated);
        break;
      case ClassSetItem::Kind::Union: {
        // One canonicalization for the whole union keeps a long bracket
        // linear-logarithmic rather than quadratic.
        std::vector<ClassRange> all;
        for (const ClassSetItem& x : it.items) {
          ClassSet part = item(x);
          all.insert(all.end(), part.ranges().begin(), part.ranges().end());
        }
        cls = ClassSet(!st_.unicode, std::move(all));
        break;
      }
    }
    return cls;
  }

  // Only Group restores this; every other node sees what earlier siblings left behind.
  State st_;
  Budget budget_;
};

}  // namespace

// A fresh Translator per call, so flags and the budget always start from the defaults. Only
// Failure is turned into an Err; the logic_error from run is not caught here.
Result<Hir> translate(const ast::Ast& tree) {
  try {
    Translator t;
    return t.run(tree);
  } catch (const Failure& f) {
    return Err{f.message};
  }
}

}  // namespace tavrel::regex::parse
