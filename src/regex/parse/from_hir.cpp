// From the intermediate form to a Regex, and the reader that ties the
// parser, the translator and this step together. The size of the result is
// computed arithmetically first, so a pattern such as a{4294967295} is
// rejected before anything is built.
#include "regex/parse/from_hir.h"

#include <string>

#include "regex/parse/parser.h"
#include "regex/parse/translate.h"

namespace tavrel::regex::parse {

namespace {

// Saturating add and multiply: a result past UINT64_MAX stays there, so a huge count compares
// above every bound instead of wrapping.
uint64_t add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
uint64_t mul(uint64_t a, uint64_t b) { return (a != 0 && b > UINT64_MAX / a) ? UINT64_MAX : a * b; }

// Nodes of repeat(r, m): m concatenations, Epsilon and m copies of r.
uint64_t repeat_size(uint64_t s, uint64_t m) { return add(add(mul(m, s), m), 1); }

// A left fold of n translated items of total size sum: n - 1 joins.
uint64_t fold_size(uint64_t sum, size_t n) { return n == 0 ? 1 : add(sum, n - 1); }

// Ranges become a left-nested chain of or_: three ranges give or_(or_(r1, r2), r3), 2r - 1 nodes,
// the count translated_size uses. A class with no range gives Regex::empty().
Regex left_fold_ranges(const ClassSet& cls) {
  std::optional<Regex> acc;
  for (const ClassRange& r : cls.ranges()) {
    Regex item = r.lo == r.hi ? Regex::chr(r.lo) : Regex::range(r.lo, r.hi);
    acc = acc ? Regex::or_(std::move(*acc), std::move(item)) : std::move(item);
  }
  return acc ? std::move(*acc) : Regex::empty();
}

}  // namespace

std::string too_large_message() {
  return "pattern too large: its expression would exceed " + std::to_string(kMaxTreeNodes) + " nodes";
}

std::string automaton_too_large_message() {
  return "pattern too large: its automaton would exceed " + std::to_string(kMaxAutomatonWeight) + " nodes";
}

// Each case mirrors the shape from_hir builds below, so the two must change together.
uint64_t translated_size(const Hir& h, bool classes_as_one) {
  switch (h.kind) {
    case Hir::Kind::Empty:
    case Hir::Kind::Look: return 1;
    case Hir::Kind::Literal: {
      uint64_t chars = 0;
      // Counts bytes that are not UTF-8 continuation bytes, so chars is the number of characters:
      // "añ" has 3 bytes and 2 characters, a chain of 2 characters and 1 join, 3 nodes.
      for (unsigned char b : h.literal) chars += (b & 0xC0) != 0x80;
      return chars == 0 ? 1 : 2 * chars - 1;
    }
    case Hir::Kind::Class: {
      uint64_t r = h.cls.ranges().size();
      // A fold over r ranges has r leaves and r - 1 joins; with classes_as_one the whole class
      // counts 1.
      return r == 0 || classes_as_one ? 1 : 2 * r - 1;
    }
    case Hir::Kind::Capture: return translated_size(h.subs[0], classes_as_one);
    case Hir::Kind::Concat:
    case Hir::Kind::Alternation: {
      uint64_t sum = 0;
      for (const Hir& s : h.subs) sum = add(sum, translated_size(s, classes_as_one));
      return fold_size(sum, h.subs.size());
    }
    case Hir::Kind::Repetition: {
      uint64_t s = translated_size(h.subs[0], classes_as_one);
      uint64_t m = h.min;
      // Unbounded: a* is a star (s + 1) and a+ a plus, counted 2s + 2; a{m,} is repeat(r, m), a
      // star and the join between. a{3,} with s = 1: 7 + 2 + 1 = 10.
      if (!h.max) {
        if (m == 0) return add(s, 1);
        if (m == 1) return add(mul(s, 2), 2);
        return add(add(repeat_size(s, m), add(s, 1)), 1);
      }
      uint64_t n = *h.max;
      if (m == 0 && n == 1) return add(s, 2);
      if (n == m) return repeat_size(s, m);
      // Each of the n - m optional copies is or_(Epsilon, r) plus a join, s + 3 nodes, after one
      // leading Epsilon. a{2,4} with s = 1: 5 + (1 + 2 * 4) + 1 = 15.
      uint64_t optional_part = add(1, mul(n - m, add(s, 3)));
      return add(add(repeat_size(s, m), optional_part), 1);
    }
  }
  // Reached only for a kind outside the enumeration.
  return 1;
}

Regex from_hir(const Hir& h) {
  switch (h.kind) {
    case Hir::Kind::Empty:
    case Hir::Kind::Look: return Regex::epsilon();
    case Hir::Kind::Literal: return Regex::literal(h.literal);
    case Hir::Kind::Class: return left_fold_ranges(h.cls);
    // Capture groups vanish; only their content is translated.
    case Hir::Kind::Capture: return from_hir(h.subs[0]);
    case Hir::Kind::Concat:
    case Hir::Kind::Alternation: {
      bool concat = h.kind == Hir::Kind::Concat;
      // With no parts, a concatenation is the empty text and an alternation matches nothing.
      if (h.subs.empty()) return concat ? Regex::epsilon() : Regex::empty();
      // Parts join left-nested: a, b, c gives cat(cat(a, b), c).
      Regex acc = from_hir(h.subs[0]);
      for (size_t i = 1; i < h.subs.size(); ++i) {
        Regex next = from_hir(h.subs[i]);
        acc = concat ? Regex::cat(std::move(acc), std::move(next)) : Regex::or_(std::move(acc), std::move(next));
      }
      return acc;
    }
    case Hir::Kind::Repetition: {
      // Greediness does not change the language.
      Regex r = from_hir(h.subs[0]);
      uint32_t m = h.min;
      if (!h.max) {
        if (m == 0) return Regex::star(std::move(r));
        if (m == 1) return Regex::plus(std::move(r));
        // a{m,} is m copies followed by a star of the same operand.
        return Regex::cat(Regex::repeat(r, m), Regex::star(r));
      }
      uint32_t n = *h.max;
      if (m == 0 && n == 1) return Regex::or_(Regex::epsilon(), std::move(r));
      if (n == m) return Regex::repeat(std::move(r), m);
      Regex optional = Regex::epsilon();
      // Each optional copy appends or_(Epsilon, r): a{2,4} becomes cat(repeat(a, 2),
      // cat(cat(Epsilon, a?), a?)).
      for (uint32_t i = m; i < n; ++i) optional = Regex::cat(std::move(optional), Regex::or_(Regex::epsilon(), r));
      return Regex::cat(Regex::repeat(r, m), std::move(optional));
    }
  }
  return Regex::epsilon();
}

}  // namespace tavrel::regex::parse

namespace tavrel::regex {

Result<Regex> Regex::from_str(std::string_view pattern) {
  // Reading, translating, the two size checks and building run in this order; from_hir runs only
  // after both checks pass, since only then are its sizes bounded.
  auto tree = parse::parse_pattern(pattern);
  if (!tree) return Err{tree.take_error()};
  auto hir = parse::translate(*tree);
  if (!hir) return Err{hir.take_error()};
  // The tree bound counts every class range; the automaton bound below counts each class once.
  if (parse::translated_size(*hir) > parse::kMaxTreeNodes) {
    return Err{parse::too_large_message()};
  }
  if (parse::translated_size(*hir, true) > kMaxAutomatonWeight) return Err{parse::automaton_too_large_message()};
  return parse::from_hir(*hir);
}

}  // namespace tavrel::regex
