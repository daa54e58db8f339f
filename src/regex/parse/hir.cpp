// Smart constructors of the intermediate form.
#include "regex/parse/hir.h"

#include <algorithm>
#include <utility>

#include "regex/utf8.h"

namespace tavrel::regex::parse {

// Only the fields that matter for the kind are compared; max_len_zero follows from them and is
// left out.
bool Hir::operator==(const Hir& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case Kind::Empty: return true;
    case Kind::Literal: return literal == o.literal;
    case Kind::Class: return cls == o.cls;
    case Kind::Look: return look == o.look;
    case Kind::Repetition: return min == o.min && max == o.max && greedy == o.greedy && subs == o.subs;
    case Kind::Capture: return capture_index == o.capture_index && subs == o.subs;
    case Kind::Concat:
    case Kind::Alternation: return subs == o.subs;
  }
  return false;
}

// A default Hir is Empty, with max_len_zero true.
Hir hir_empty() { return Hir{}; }

// An empty byte class: it matches no text, so max_len_zero is false; hir_class and hir_alternation
// give this for an empty set or no branch.
Hir hir_fail() {
  Hir h;
  h.kind = Hir::Kind::Class;
  h.cls = ClassSet(true);
  h.max_len_zero = false;
  return h;
}

Hir hir_literal(std::string bytes) {
  // Keeps the rule that a Literal is never empty.
  if (bytes.empty()) return hir_empty();
  Hir h;
  h.kind = Hir::Kind::Literal;
  h.literal = std::move(bytes);
  h.max_len_zero = false;
  return h;
}

Hir hir_class(ClassSet cls) {
  if (cls.empty()) return hir_fail();
  const auto& r = cls.ranges();
  // A one-character class becomes a literal: in a byte class 0xFF stays the single byte 0xFF,
  // while in a Unicode class U+00FF is encoded to its two UTF-8 bytes.
  if (r.size() == 1 && r[0].lo == r[0].hi) {
    std::string bytes;
    if (cls.is_bytes()) bytes.push_back(static_cast<char>(r[0].lo));
    else utf8::append(bytes, static_cast<char32_t>(r[0].lo));
    return hir_literal(std::move(bytes));
  }
  Hir h;
  h.kind = Hir::Kind::Class;
  h.cls = std::move(cls);
  h.max_len_zero = false;
  return h;
}

Hir hir_look(Look look) {
  Hir h;
  h.kind = Hir::Kind::Look;
  h.look = look;
  return h;
}

Hir hir_repetition(Hir sub, uint32_t min, std::optional<uint32_t> max, bool greedy) {
  // Matching only the empty text, more copies add nothing, so the counts are cut to at most one:
  // (?:){3,} gets min 1 and max 1 and comes back as its operand, and (?:)* gets {0,1}.
  if (sub.max_len_zero) {
    min = std::min<uint32_t>(min, 1);
    max = max ? std::min<uint32_t>(*max, 1) : 1;
  }
  // {0} and {0,0} match only the empty text; {1} and {1,1} are the operand itself.
  if (min == 0 && max == 0u) return hir_empty();
  if (min == 1 && max == 1u) return sub;
  Hir h;
  h.kind = Hir::Kind::Repetition;
  h.min = min;
  h.max = max;
  h.greedy = greedy;
  h.max_len_zero = sub.max_len_zero;
  h.subs.push_back(std::move(sub));
  return h;
}

Hir hir_capture(uint32_t index, Hir sub) {
  Hir h;
  h.kind = Hir::Kind::Capture;
  h.capture_index = index;
  h.max_len_zero = sub.max_len_zero;
  h.subs.push_back(std::move(sub));
  return h;
}

Hir hir_concat(std::vector<Hir> subs) {
  std::vector<Hir> out;
  std::optional<std::string> prior;
  // prior gathers the bytes of consecutive literals; flush turns them into one Literal before any
  // other part and at the end.
  auto flush = [&] {
    if (prior) out.push_back(hir_literal(std::move(*prior)));
    prior.reset();
  };
  auto add = [&](Hir&& h) {
    if (h.kind == Hir::Kind::Literal) {
      if (prior) *prior += h.literal;
      else prior = std::move(h.literal);
    } else if (h.kind != Hir::Kind::Empty) {
      flush();
      out.push_back(std::move(h));
    }
  };
  for (Hir& h : subs) {
    // Parts built by hir_concat are already flat, so unwrapping one level flattens everything:
    // [ab, Empty, c, class] becomes [abc, class].
    if (h.kind == Hir::Kind::Concat) {
      for (Hir& inner : h.subs) add(std::move(inner));
    } else {
      add(std::move(h));
    }
  }
  flush();
  if (out.empty()) return hir_empty();
  if (out.size() == 1) return std::move(out[0]);
  Hir h;
  h.kind = Hir::Kind::Concat;
  // The concatenation matches only the empty text when every part does.
  h.max_len_zero = std::all_of(out.begin(), out.end(), [](const Hir& x) { return x.max_len_zero; });
  h.subs = std::move(out);
  return h;
}

namespace {

// The one character a literal spells, if it spells exactly one.
std::optional<char32_t> single_char(const Hir& h) {
  if (h.kind != Hir::Kind::Literal) return std::nullopt;
  // The literal spells one character only when decoding its first character consumes all its
  // bytes.
  size_t len = 0;
  char32_t c = utf8::decode(h.literal, 0, len);
  if (len != h.literal.size()) return std::nullopt;
  return c;
}

// Factors out the longest prefix shared by every branch when every branch
// is a concatenation; gives nothing when there is none.
std::optional<Hir> lift_common_prefix(std::vector<Hir>& alts) {
  if (alts.size() <= 1) return std::nullopt;
  for (const Hir& h : alts) {
    if (h.kind != Hir::Kind::Concat) return std::nullopt;
  }
  // len starts at the first branch's length and shrinks to the prefix it shares with each further
  // branch.
  size_t len = alts[0].subs.size();
  for (size_t i = 1; i < alts.size() && len > 0; ++i) {
    const auto& xs = alts[i].subs;
    size_t common = 0;
    while (common < len && common < xs.size() && alts[0].subs[common] == xs[common]) ++common;
    len = common;
  }
  if (len == 0) return std::nullopt;
  std::vector<Hir> prefix;
  std::vector<Hir> suffixes;
  for (size_t i = 0; i < alts.size(); ++i) {
    auto& xs = alts[i].subs;
    // From every branch the suffix is moved out, and from the first branch also the prefix; the
    // two slices never overlap. Branches [\d, x] and [\d, y] give the prefix [\d] and the suffixes
    // x and y.
    std::vector<Hir> rest(std::make_move_iterator(xs.begin() + static_cast<std::ptrdiff_t>(len)),
                          std::make_move_iterator(xs.end()));
    suffixes.push_back(hir_concat(std::move(rest)));
    if (i == 0) {
      prefix.assign(std::make_move_iterator(xs.begin()),
                    std::make_move_iterator(xs.begin() + static_cast<std::ptrdiff_t>(len)));
    }
  }
  // The suffixes pass through hir_alternation again, so x and y merge into the class [xy] and the
  // result is [\d, [xy]].
  prefix.push_back(hir_alternation(std::move(suffixes)));
  return hir_concat(std::move(prefix));
}

}  // namespace

Hir hir_alternation(std::vector<Hir> subs) {
  std::vector<Hir> alts;
  for (Hir& h : subs) {
    if (h.kind == Hir::Kind::Alternation) {
      for (Hir& inner : h.subs) alts.push_back(std::move(inner));
    } else {
      alts.push_back(std::move(h));
    }
  }
  // With no branch, the alternation matches nothing.
  if (alts.empty()) return hir_fail();
  if (alts.size() == 1) return std::move(alts[0]);

  bool all_chars = true;
  for (const Hir& h : alts) {
    if (!single_char(h)) {
      all_chars = false;
      break;
    }
  }
  // An alternation of single characters becomes one Unicode class: a|b|é gives [abé], while a|a
  // collapses through hir_class to the literal a.
  if (all_chars) {
    std::vector<ClassRange> ranges;
    for (const Hir& h : alts) {
      uint32_t c = static_cast<uint32_t>(*single_char(h));
      ranges.push_back({c, c});
    }
    return hir_class(ClassSet(false, std::move(ranges)));
  }

  bool all_classes = std::all_of(alts.begin(), alts.end(), [](const Hir& h) { return h.kind == Hir::Kind::Class; });
  if (all_classes) {
    // Byte classes join a Unicode class when they are ASCII; otherwise
    // they can only join each other.
    bool all_ascii =
        std::all_of(alts.begin(), alts.end(), [](const Hir& h) { return !h.cls.is_bytes() || h.cls.is_ascii(); });
    bool all_bytes =
        std::all_of(alts.begin(), alts.end(), [](const Hir& h) { return h.cls.is_bytes() || h.cls.is_ascii(); });
    // all_ascii gives a Unicode class, otherwise all_bytes gives a byte class: an ASCII byte class
    // joins [α] as Unicode, while [\x80-\xFF] can only join byte classes or ASCII Unicode classes
    // such as [a-z], as bytes.
    if (all_ascii || all_bytes) {
      std::vector<ClassRange> ranges;
      for (const Hir& h : alts) ranges.insert(ranges.end(), h.cls.ranges().begin(), h.cls.ranges().end());
      return hir_class(ClassSet(!all_ascii, std::move(ranges)));
    }
  }

  // Tried only after the merges above, which also cover branches that are not concatenations.
  if (auto lifted = lift_common_prefix(alts)) return std::move(*lifted);

  Hir h;
  h.kind = Hir::Kind::Alternation;
  h.max_len_zero = std::all_of(alts.begin(), alts.end(), [](const Hir& x) { return x.max_len_zero; });
  h.subs = std::move(alts);
  return h;
}

}  // namespace tavrel::regex::parse
