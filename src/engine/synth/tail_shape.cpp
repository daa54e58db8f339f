// Tail shapes: the texts a parse compares, and the key of a tail.
#include "engine/synth/tail_shape.h"

#include <algorithm>
#include <variant>

#include "support/text.h"
#include "support/utf8.h"
#include "typing/ir.h"
#include "typing/normalize.h"
#include "typing/term.h"

namespace tavrel::engine::synth {

namespace {

using typing::term::Term;

// Walks the term depth-first with an explicit stack. A leaf adds its literal text when it has one,
// and a constructor adds its label, then its children. Other terms add nothing. Visit order does
// not matter, because `insert` drops duplicates and `prepare` sorts.
void add_term(const Term& t, std::vector<std::string>& out) {
  std::vector<const Term*> stack = {&t};
  while (!stack.empty()) {
    const Term* u = stack.back();
    stack.pop_back();
    if (u->is_leaf()) {
      if (const std::string* text = u->pattern().literal_text()) out.push_back(*text);
    } else if (u->is_con()) {
      out.push_back(u->label());
      for (const Term& c : u->children()) stack.push_back(&c);
    }
  }
}

// Adds the text of every node of the type expression, arguments included, walking with a stack
// instead of recursion.
void add_expr(const typing::types::TyExpr& e, std::vector<std::string>& out) {
  std::vector<const typing::types::TyExpr*> stack = {&e};
  while (!stack.empty()) {
    const typing::types::TyExpr* u = stack.back();
    stack.pop_back();
    out.push_back(u->text);
    for (const auto& a : u->args) stack.push_back(&a);
  }
}

}  // namespace

// True when trimming White_Space or removing enclosing quotes could change what a leaf reads, so
// the text differs from the leaf's value. An empty text reads as itself.
bool leaf_may_differ(std::string_view text) {
  if (text.empty()) return false;
  if (text.front() == '\'' || text.back() == '\'') return true;
  // ASCII ends: the White_Space among them are tab to carriage return and
  // the space.
  const auto first = static_cast<unsigned char>(text.front()), last = static_cast<unsigned char>(text.back());
  // Fast path when both end bytes are ASCII: "a " gives true, "ab" gives false.
  if (first < 0x80 && last < 0x80)
    return (first >= 9 && first <= 13) || first == ' ' || (last >= 9 && last <= 13) || last == ' ';
  size_t len = 0;
  if (support::text::is_white_space(support::utf8::decode(text, 0, len))) return true;
  // Backs up over continuation bytes to the lead byte of the last character. For "é" (C3 A9),
  // start moves from 1 to 0.
  size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return support::text::is_white_space(support::utf8::decode(text, start, len));
}

ComparedTexts::ComparedTexts(const semantics::runtime::TypingRuntime& runtime, const typing::context::Context& ctx,
                             const SegmentTexts& texts, size_t named)
    : typed_(!runtime.programs->empty()), named_(named, 0) {
  if (!typed_) return;
  std::vector<std::string> found;
  // Collects the texts from instructions: a Load's type, an Ascribe's term, and the name of any
  // instruction that has one.
  for (const auto& [name, program] : *runtime.programs) {
    for (const typing::ir::Instr& instr : program.instrs) {
      std::visit(
          [&](const auto& i) {
            using I = std::decay_t<decltype(i)>;
            if constexpr (std::is_same_v<I, typing::ir::Load>) add_expr(i.ty, found);
            else if constexpr (std::is_same_v<I, typing::ir::Ascribe>) found.push_back(i.term);
            else if constexpr (requires { i.name; }) found.push_back(i.name);
          },
          instr);
    }
  }
  for (const auto& rule : runtime.normalizer->rules) {
    add_term(rule.lhs, found);
    add_term(rule.rhs, found);
  }
  ctx.for_each([&](const std::string& name, const Term& ty) {
    found.push_back(name);
    add_term(ty, found);
  });
  for (const std::string& t : found) add(t, texts);
}

// For example, "x y" inserts "x y", then "x" and "y". The recursion ends because a piece holds no
// space, so it returns at the space check.
void ComparedTexts::add(std::string_view text, const SegmentTexts& texts) {
  // A leaf of the text, and the pieces of a text that joins segments.
  const std::string_view read = support::text::trim(text);
  insert(text, texts);
  if (read != text) insert(read, texts);
  if (read.size() > 1 && read.front() == '\'' && read.back() == '\'') insert(read.substr(1, read.size() - 2), texts);
  if (text.find(' ') == std::string_view::npos) return;
  // `start` runs one past the last space, so the final piece is read. Empty pieces between
  // consecutive spaces are skipped.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    if (!piece.empty()) add(piece, texts);
    start = end + 1;
  }
}

void ComparedTexts::insert(std::string_view text, const SegmentTexts& texts) {
  if (exact_.count(text)) return;
  // `owned_` is a deque, so appending leaves earlier strings in place, and the views in `exact_`
  // and `sorted_` stay valid.
  const std::string_view t = owned_.emplace_back(text);
  exact_.insert(t);
  sorted_.push_back(t);
  // Marks the named texts this text equals or begins. For "abc", "a" and "ab" get kExtended and
  // "abc" gets kCompared. Ids at or past `named` are left to `relation`.
  for (size_t len = 1; len <= t.size(); ++len) {
    const uint32_t id = texts.find(t.substr(0, len));
    if (id < named_.size()) named_[id] |= len == t.size() ? TailSegment::kCompared : TailSegment::kExtended;
  }
}

// Entries up to `sorted_count_` are already in order, so only the newer ones are sorted, then
// merged in.
void ComparedTexts::prepare() {
  if (sorted_count_ == sorted_.size()) return;
  const auto middle = sorted_.begin() + static_cast<std::ptrdiff_t>(sorted_count_);
  std::sort(middle, sorted_.end());
  std::inplace_merge(sorted_.begin(), middle, sorted_.end());
  sorted_count_ = sorted_.size();
}

bool ComparedTexts::extends(std::string_view text) const {
  // Needs `prepare` after the last `add`. The least stored text that extends `text` sorts right
  // after it. For {"ab","abc"}, the query "ab" finds "abc".
  auto it = std::upper_bound(sorted_.begin(), sorted_.end(), text);
  return it != sorted_.end() && it->size() > text.size() && it->starts_with(text);
}

uint8_t ComparedTexts::relation(uint32_t id, std::string_view text) const {
  if (id < named_.size()) return named_[id];
  // Later ids are memoized with 1 added, so 0 means not yet computed. Contained and extended gives
  // 3, which is stored as 4.
  if (id >= relations_.size()) relations_.resize(id + 1, 0);
  if (relations_[id] == 0)
    relations_[id] = static_cast<uint8_t>(
        1 + ((contains(text) ? TailSegment::kCompared : 0) | (extends(text) ? TailSegment::kExtended : 0)));
  return relations_[id] - 1;
}

bool tail_shape(SegmentTexts& texts, std::span<TailSegment> tail, const ComparedTexts& compared,
                std::vector<uint32_t>& out) {
  out.clear();
  for (size_t i = 0; i < tail.size(); ++i) {
    TailSegment& seg = tail[i];
    // Each segment adds three values to the key: its class, then either 0 and its id, or 1 and the
    // index of its first equal segment.
    if (seg.kinds_class == SegmentTexts::kNone || seg.text.find(' ') != std::string_view::npos) return false;
    const bool growing = compared.typed() && i + 1 == tail.size();
    // Rejects the tail when a longer earlier segment begins with the growing last text.
    if (growing)
      for (size_t j = 0; j < i; ++j)
        if (tail[j].text.size() > seg.text.size() && tail[j].text.starts_with(seg.text)) return false;
    if (seg.compared & TailSegment::kUnknown) {
      seg.compared = seg.id != SegmentTexts::kNone ? compared.relation(seg.id, seg.text)
                                                   : (compared.contains(seg.text) ? TailSegment::kCompared : 0) |
                                                         (compared.extends(seg.text) ? TailSegment::kExtended : 0);
    }
    out.push_back(seg.kinds_class);
    if ((seg.compared & TailSegment::kCompared) || leaf_may_differ(seg.text) ||
        (growing && (seg.compared & TailSegment::kExtended))) {
      if (seg.id == SegmentTexts::kNone) seg.id = texts.id(seg.text);
      out.push_back(0);
      out.push_back(seg.id);
      continue;
    }
    // When no earlier segment has the same text, j equals i. For the tail "x","x" with no
    // relation, both segments are keyed 1,0.
    uint32_t j = 0;
    while (j < i && tail[j].text != seg.text) ++j;
    out.push_back(1);
    out.push_back(j);
  }
  return true;
}

}  // namespace tavrel::engine::synth
