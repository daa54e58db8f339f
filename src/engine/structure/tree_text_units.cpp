// Tree text in code-point units: its extent from per-node sums or a walk,
// and the writer. Both mirror the line layout of the tree walk in ast.cpp
// (header, indentation, connector, label, suffix, newline), which the tests
// compare them with.
#include "engine/structure/tree_text_units.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/structure/tree_text_sums.h"

namespace tavrel::engine::structure::ast {

using parse::arena::ArenaChild;
using parse::arena::ArenaNode;
using parse::arena::ParseArena;
using Kind = TreeTextExtentResult::Kind;

namespace {

constexpr uint32_t kBar = 0x2502;         // "│" of the indentation
constexpr uint32_t kHorizontal = 0x2500;  // "─" of both connectors
constexpr uint32_t kLastCorner = 0x2514;  // "└"
constexpr uint32_t kTee = 0x251C;         // "├"

// One UTF-8 sequence at p (before end): its code point and length, or
// length 0 when it is not valid UTF-8.
struct Decoded {
  uint32_t c;
  size_t len;
};
Decoded decode(const unsigned char* p, const unsigned char* end) {
  const uint32_t b = p[0];
  if (b < 0x80) return {b, 1};
  size_t len;
  uint32_t c, min;
  if (b >= 0xC2 && b < 0xE0) {
    len = 2, c = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b < 0xF0) {
    len = 3, c = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b < 0xF5) {
    len = 4, c = b & 0x07, min = 0x10000;
  } else {
    return {0, 0};
  }
  if (static_cast<size_t>(end - p) < len) return {0, 0};
  for (size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return {0, 0};
    c = (c << 6) | (p[i] & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return {0, 0};
  return {c, len};
}

// How many bytes at the start of [p, p + n) are ASCII, eight at a time.
size_t ascii_run(const unsigned char* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull) break;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

// Code points and the widest one past ASCII of `text`; false when it is not
// UTF-8.
bool count_chars(std::string_view text, size_t& chars, uint32_t& widest) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      const size_t run = ascii_run(p, static_cast<size_t>(end - p));
      p += run;
      chars += run;
      continue;
    }
    const Decoded d = decode(p, end);
    if (d.len == 0) return false;
    widest = std::max(widest, d.c);
    p += d.len;
    ++chars;
  }
  return true;
}

using text_sums::add;
using text_sums::header_size;
using text_sums::mul;

// Connector and newline: "├─ " or "└─ " (three characters, seven bytes),
// "\n".
constexpr size_t kLineBytes = 7 + 1;
constexpr size_t kLineChars = 3 + 1;
// A level of indentation: "│  " (five bytes) or "   ".
constexpr size_t kIndentChars = 3;
constexpr size_t kBarBytes = 5;

// A subtree's text under a prefix of width w: lines * w, plus the inner
// part; inner holds (lines - 1) times the indentation it gives its children.
// `widest` leaves out the connector of the subtree's own first line, which
// its parent decides.
using Size = TreeTextSums::Node;

// A child's share of its parent's inner part: its own inner part, its
// connector, and the indentation of its lines below the first.
Size share(const Size& s, bool last) {
  Size out = s;
  out.bytes = add(s.bytes, mul(s.lines - 1, last ? kIndentChars : kBarBytes));
  out.chars = add(s.chars, mul(s.lines - 1, kIndentChars));
  out.widest = std::max(s.widest, last ? kLastCorner : kTee);
  if (!last && s.lines > 1) out.widest = std::max(out.widest, kBar);
  return out;
}

void absorb(Size& into, const Size& part) {
  into.lines = add(into.lines, part.lines);
  into.bytes = add(into.bytes, part.bytes);
  into.chars = add(into.chars, part.chars);
  into.widest = std::max(into.widest, part.widest);
}

// The segments' own extents, read once.
using SegmentSize = TreeTextSums::Segment;

// The line of a terminal over segments [start, end), joined by blanks
// (render_span).
Size terminal_size(const parse::arena::Lexeme& lexeme, const std::vector<grammar::Segment>& segments,
                   const std::vector<SegmentSize>& sizes) {
  Size s{1, kLineBytes, kLineChars, 0};
  const size_t stop = std::min<size_t>(lexeme.end, segments.size());
  for (size_t i = lexeme.start; i < stop; ++i) {
    if (i > lexeme.start) ++s.bytes, ++s.chars;
    s.bytes += segments[i].text.size();
    s.chars += sizes[i].chars;
    s.widest = std::max(s.widest, sizes[i].widest);
  }
  return s;
}

const Size kMissing{1, kLineBytes + 1, kLineChars + 1, 0};  // "?"

}  // namespace

bool tree_text_sums(const FusionAST& forest, TreeTextSums& out) {
  auto& seg = out.segments;
  auto& sizes = out.nodes;
  const ParseArena& arena = forest.arena;
  const auto& segments = forest.segments;
  const size_t count = arena.node_count();
  // The sums take memory per node where the walk takes memory per level:
  // they serve forests of a few nodes per segment (as check_tree_text_size
  // does).
  constexpr size_t kNodesPerSegment = 16;
  if (count > kNodesPerSegment * (segments.size() + 64)) return false;
  seg.assign(segments.size(), SegmentSize{});
  for (size_t i = 0; i < segments.size(); ++i)
    if (!count_chars(segments[i].text, seg[i].chars, seg[i].widest)) return false;
  sizes.clear();
  sizes.reserve(count);
  for (size_t id = 0; id < count; ++id) {
    const parse::arena::ArenaNode* n = arena.node(id);
    const size_t label = text_sums::label_size(n->nt, n->evidence);  // all ASCII
    Size s{1, kLineBytes + label, kLineChars + label, 0};
    if (const auto* alt = arena.first_alt_of(*n)) {
      const auto& kids = alt->children;
      for (size_t i = 0; i < kids.size(); ++i) {
        const ArenaChild c = kids[i];
        Size k;
        if (!c.is_node()) {
          k = terminal_size(c.lexeme, segments, seg);
        } else if (c.node >= count) {
          k = kMissing;
        } else if (c.node >= id) {
          return false;
        } else {
          k = sizes[c.node];
        }
        absorb(s, share(k, i + 1 == kids.size()));
      }
    }
    sizes.push_back(s);
  }
  return true;
}

TreeTextExtentResult tree_text_extent(const FusionAST& forest, size_t budget) {
  TreeTextSums sums;
  if (!tree_text_sums(forest, sums)) return {};
  return tree_text_extent(forest, sums, budget);
}

TreeTextExtentResult tree_text_extent(const FusionAST& forest, const TreeTextSums& sums, size_t budget) {
  const auto& sizes = sums.nodes;
  const size_t count = sizes.size();
  TreeTextExtent total;
  for (size_t i = 0; i < forest.roots.size(); ++i) {
    const size_t r = forest.roots[i];
    const Size root = share(r < count ? sizes[r] : kMissing, true);
    total.bytes = add(total.bytes, add(header_size(i), root.bytes));
    total.chars = add(total.chars, add(header_size(i), root.chars));
    total.widest = std::max(total.widest, root.widest);
    if (total.bytes > budget) return {Kind::TooLarge, {}};
  }
  if (!forest.roots.empty()) total.widest = std::max(total.widest, kHorizontal);
  return {Kind::Fits, total};
}

namespace {

// Bytes, code points and the widest code point; stops past the budget or
// at text that is not UTF-8.
struct Measure final : TextPieces {
  size_t budget;
  TreeTextExtent extent;
  bool valid = true;

  explicit Measure(size_t b) : budget(b) {}
  bool indent(const Indent& in) override {
    if (!piece(in.text.substr(0, in.base))) return false;
    const size_t rest = in.text.size() - in.base;
    if (rest > budget - extent.bytes) return false;
    extent.bytes += rest;
    extent.chars += kIndentChars * in.bars.size();
    if (std::find(in.bars.begin(), in.bars.end(), 1) != in.bars.end()) extent.widest = std::max(extent.widest, kBar);
    return true;
  }
  bool line(const Indent& in, std::string_view connector, std::string_view label, std::string_view suffix) override {
    return indent(in) && piece(connector) && piece(label) && piece(suffix) && piece("\n");
  }
  bool piece(std::string_view text) override {
    if (text.size() > budget - extent.bytes) return false;
    extent.bytes += text.size();
    if (!count_chars(text, extent.chars, extent.widest)) return valid = false;
    return true;
  }
};

}  // namespace

TreeTextExtentResult tree_text_extent_by_walk(const FusionAST& forest, size_t budget) {
  Measure m(budget);
  if (!walk_forest_text(forest, m)) return {m.valid ? Kind::TooLarge : Kind::NotUtf8, {}};
  return {Kind::Fits, m.extent};
}

namespace {

// Where the walk stands before a line: the tree whose header comes next, or
// the entries still to write of the tree being written (top last).
struct Work {
  bool terminal = false;  // false: the node `id`
  bool last = false;      // the last child of its parent
  bool bar = false;       // its last level of indentation is "│  "
  parse::arena::Lexeme lexeme;
  size_t id = 0;
  size_t depth = 0;  // levels of indentation

  bool operator==(const Work& o) const {
    return terminal == o.terminal && last == o.last && bar == o.bar && id == o.id && depth == o.depth &&
           (!terminal || (lexeme.start == o.lexeme.start && lexeme.end == o.lexeme.end));
  }
};

// Pushes child `c` of a line at `depth`, built in its slot field by field
// from scalars: a wide load of fields just stored one by one (a temporary
// Work, or the child as decoded) waits for those stores to retire.
[[gnu::always_inline]] inline void push_entry(std::vector<Work>& stack, bool terminal, size_t id, uint32_t start,
                                              uint32_t end, bool last, bool bar, size_t depth) {
  Work& w = stack.emplace_back();
  w.terminal = terminal;
  w.last = last;
  w.bar = bar;
  w.lexeme.start = start;
  w.lexeme.end = end;
  w.id = id;
  w.depth = depth + 1;
}
// Inlined, so that the child's fields come from the caller's registers.
[[gnu::always_inline]] inline void push_child(std::vector<Work>& stack, const ArenaChild& c, bool last, bool bar,
                                              size_t depth) {
  if (c.is_node()) {
    push_entry(stack, false, c.node, 0, 0, last, bar, depth);
  } else {
    push_entry(stack, true, 0, c.lexeme.start, c.lexeme.end, last, bar, depth);
  }
}

struct WalkState {
  size_t root = 0;            // the tree being written, or whose header is next
  bool header = true;         // its header comes next (the stack is empty)
  std::vector<Work> stack;    // otherwise: what is left of it
  std::vector<uint8_t> bars;  // the indentation of the top entry's line, one per level
  size_t offset = 0;          // units written before this point

  bool same_walk(const WalkState& o) const { return root == o.root && header == o.header && stack == o.stack; }
};

// Writes the lines in the order of the walk in ast.cpp. A line's
// indentation is its parent's plus one level, and the line before it
// (its parent's, or the last of its previous sibling's subtree) starts
// with its parent's: each line copies that much from the line before and
// writes at most one level itself. Each line's length is known before it
// is written, so a text that would not fit stops the writer instead.
//
// A writer may start anywhere (a WalkState) and stop at any line: a piece
// of the text. The first line of a piece takes its indentation from the
// state's bars, as it has no line before it.
template <class Unit>
class UnitWriter {
 public:
  // `segments`, where given, are the forest's segment sums
  // (TreeTextSums::segments); otherwise the writer counts them itself.
  UnitWriter(const FusionAST& forest, Unit* out, size_t units, const std::vector<SegmentSize>* segments = nullptr)
      : forest_(forest), out_(out), end_(out + units), segments_(segments) {}

  // The whole text.
  bool write() {
    if (!count_segments()) return false;
    WalkState start;
    return run(start) && state_.root == forest_.roots.size() && out_ == end_;
  }

  // The text from `start` (at start.offset of `out`) until `units` in all
  // are written; the state there is left in state().
  bool write_piece(const WalkState& start) {
    out_ += start.offset;
    if (out_ > end_) return false;
    return count_segments() && run(start);
  }

  const WalkState& state() const { return state_; }
  bool full() const { return out_ == end_; }
  // The start of the last line written and its depth (none: null).
  const Unit* last_line() const { return prev_; }
  size_t last_depth() const { return prev_depth_; }

 private:
  bool count_segments() {
    const auto& segments = forest_.segments;
    if (segments_) return segments_->size() == segments.size();
    own_segments_.assign(segments.size(), SegmentSize{});
    for (size_t i = 0; i < segments.size(); ++i)
      if (!count_chars(segments[i].text, own_segments_[i].chars, own_segments_[i].widest)) return false;
    segments_ = &own_segments_;
    return true;
  }

  // Writes from `start` until the text is done or the room is full (the
  // walk then stands at a line or header that does not start in it).
  bool run(const WalkState& start) {
    state_.root = start.root;
    state_.header = start.header;
    state_.stack = start.stack;
    first_bars_ = start.bars.empty() ? nullptr : &start.bars;
    const auto& roots = forest_.roots;
    while (state_.root < roots.size()) {
      if (state_.header) {
        if (out_ == end_) return true;
        if (!room(header_size(state_.root))) return false;
        literal("\nTree ");
        digits(state_.root, text_sums::digits(state_.root));
        literal(":\n");
        state_.header = false;
        state_.stack.push_back(Work{false, true, false, {}, roots[state_.root], 0});
        prev_ = nullptr;
        prev_depth_ = 0;
      }
      while (!state_.stack.empty()) {
        if (out_ == end_) return true;
        if (!line()) return false;
      }
      ++state_.root;
      state_.header = true;
    }
    return true;
  }

  // Pops the top entry and writes its line.
  bool line() {
    const ParseArena& arena = forest_.arena;
    auto& stack = state_.stack;
    // Field by field: the entry was just stored a field at a time, and
    // one wide load of it would wait for those stores to retire.
    const Work& top = stack.back();
    const bool terminal = top.terminal, last = top.last, bar = top.bar;
    const parse::arena::Lexeme lexeme = top.lexeme;
    const size_t id = top.id, depth = top.depth;
    stack.pop_back();
    // The line after its connector: "nt{nt}:EvidenceId({evidence})", a
    // terminal's text or "?", and the newline.
    const auto* n = terminal ? nullptr : arena.node(id);
    size_t nt_digits = 0, evidence_digits = 0;
    size_t rest;
    if (terminal) {
      rest = span_chars(lexeme) + 1;
    } else if (!n) {
      rest = 2;
    } else {
      nt_digits = text_sums::digits(n->nt);
      evidence_digits = text_sums::digits(n->evidence);
      rest = 2 + nt_digits + std::string_view(":EvidenceId()").size() + evidence_digits + 1;
    }
    if (!room(kIndentChars * depth + 3 + rest)) return false;
    Unit* const start = out_;
    if (depth && !prev_) {
      // A piece's first line: every level from the state.
      if (!first_bars_ || first_bars_->size() != depth) return false;
      for (const uint8_t b : *first_bars_) {
        out_[0] = static_cast<Unit>(b ? kBar : ' ');
        out_[1] = out_[2] = static_cast<Unit>(' ');
        out_ += kIndentChars;
      }
    } else if (depth) {
      // The parent's indentation (depth - 1 levels) is at the start of
      // the line before; so is this line's last level unless that line
      // is the parent's.
      const size_t copied = prev_depth_ >= depth ? depth : depth - 1;
      std::memcpy(out_, prev_, kIndentChars * copied * sizeof(Unit));
      out_ += kIndentChars * copied;
      if (copied < depth) {
        out_[0] = static_cast<Unit>(bar ? kBar : ' ');
        out_[1] = out_[2] = static_cast<Unit>(' ');
        out_ += kIndentChars;
      }
    }
    prev_ = start;
    prev_depth_ = depth;
    out_[0] = static_cast<Unit>(last ? kLastCorner : kTee);
    out_[1] = static_cast<Unit>(kHorizontal);
    out_[2] = static_cast<Unit>(' ');
    out_ += 3;
    if (terminal) {
      span(lexeme);
      *out_++ = static_cast<Unit>('\n');
      return true;
    }
    if (!n) {
      literal("?\n");
      return true;
    }
    literal("nt");
    digits(n->nt, nt_digits);
    literal(":EvidenceId(");
    digits(n->evidence, evidence_digits);
    literal(")\n");
    const auto* alt = arena.first_alt_of(*n);
    if (!alt || alt->children.empty()) return true;
    const auto& kids = alt->children;
    for (size_t i = kids.size(); i-- > 0;) {
      const bool kid_last = i + 1 == kids.size();
      const ArenaChild c = kids[i];
      push_child(stack, c, kid_last, !last, depth);
    }
    return true;
  }

  bool room(size_t units) const { return units <= static_cast<size_t>(end_ - out_); }

  // A literal's characters, its length known here, so the copy unrolls.
  template <size_t N>
  void literal(const char (&text)[N]) {
    for (size_t i = 0; i + 1 < N; ++i) out_[i] = static_cast<Unit>(static_cast<unsigned char>(text[i]));
    out_ += N - 1;
  }

  // `v` in decimal, `count` digits of it (text_sums::digits), last first.
  void digits(uint64_t v, size_t count) {
    for (size_t i = count; i-- > 0; v /= 10) out_[i] = static_cast<Unit>('0' + v % 10);
    out_ += count;
  }

  void ascii(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) out_[i] = static_cast<Unit>(static_cast<unsigned char>(text[i]));
    out_ += text.size();
  }

  // The segment texts of the span joined by blanks (render_span).
  size_t span_chars(const parse::arena::Lexeme& lexeme) const {
    const size_t stop = std::min<size_t>(lexeme.end, forest_.segments.size());
    size_t n = 0;
    for (size_t i = lexeme.start; i < stop; ++i) n += (*segments_)[i].chars + (i > lexeme.start);
    return n;
  }
  void span(const parse::arena::Lexeme& lexeme) {
    const auto& segments = forest_.segments;
    const size_t stop = std::min<size_t>(lexeme.end, segments.size());
    for (size_t i = lexeme.start; i < stop; ++i) {
      if (i > lexeme.start) *out_++ = static_cast<Unit>(' ');
      if ((*segments_)[i].widest == 0) {
        ascii(segments[i].text);
      } else {
        utf8(segments[i].text);
      }
    }
  }

  void utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
      const Decoded d = decode(p, end);  // valid: counted in count_segments()
      *out_++ = static_cast<Unit>(d.c);
      p += d.len;
    }
  }

  const FusionAST& forest_;
  Unit* out_;
  Unit* const end_;
  const std::vector<SegmentSize>* segments_;  // code points and widest one per segment
  std::vector<SegmentSize> own_segments_;     // counted here when none were given
  WalkState state_;
  const std::vector<uint8_t>* first_bars_ = nullptr;
  const Unit* prev_ = nullptr;  // start of the line before
  size_t prev_depth_ = 0;
};

// The walk's state at the line or header that holds `target` units (or one
// that starts at most a header later), found from the per-node sums by
// descending from the root whose text holds `target`: each level's earlier children are
// skipped whole, its later ones stay on the stack as the walk leaves them.
// False when `target` is past the text.
bool state_at(const FusionAST& forest, const TreeTextSums& sums, size_t target, WalkState& out) {
  const auto& seg = sums.segments;
  const auto& sizes = sums.nodes;
  const ParseArena& arena = forest.arena;
  const size_t count = sizes.size();
  // A subtree's units with its top line at `depth` levels: its sums hold
  // one level less for each line below the top.
  auto size_of = [&](const Work& w) -> Size {
    if (w.terminal) return terminal_size(w.lexeme, forest.segments, seg);
    return w.id < count ? sizes[w.id] : kMissing;
  };
  auto units_of = [&](const Work& w) {
    const Size s = size_of(w);
    return add(add(s.chars, mul(s.lines - 1, kIndentChars)), mul(mul(kIndentChars, w.depth), s.lines));
  };
  out = WalkState{};
  size_t at = 0;
  for (; out.root < forest.roots.size(); ++out.root) {
    const Work top{false, true, false, {}, forest.roots[out.root], 0};
    const size_t header = header_size(out.root);
    const size_t tree = add(header, units_of(top));
    if (target >= add(at, tree)) {
      at = add(at, tree);
      continue;
    }
    out.offset = at;
    if (target <= at) return true;  // the header
    at += header;
    out.header = false;
    Work w = top;
    for (;;) {
      const ArenaNode* n = w.terminal ? nullptr : arena.node(w.id);
      const auto* alt = n ? arena.first_alt_of(*n) : nullptr;
      if (target <= at || !alt || alt->children.empty()) break;
      // Past this line: which child's subtree holds the target.
      const size_t line = kIndentChars * w.depth + kLineChars + text_sums::label_size(n->nt, n->evidence);
      size_t next = at + line;
      const auto& kids = alt->children;
      size_t i = 0;
      Work kid{};
      for (; i < kids.size(); ++i) {
        const ArenaChild c = kids[i];
        kid = c.is_node() ? Work{false, i + 1 == kids.size(), !w.last, {}, c.node, w.depth + 1}
                          : Work{true, i + 1 == kids.size(), !w.last, c.lexeme, 0, w.depth + 1};
        const size_t units = units_of(kid);
        if (target < add(next, units)) break;
        next = add(next, units);
      }
      if (i == kids.size()) return false;  // the sums disagree with the walk
      for (size_t j = kids.size(); j-- > i + 1;) {
        const ArenaChild c = kids[j];
        push_child(out.stack, c, j + 1 == kids.size(), !w.last, w.depth);
      }
      out.bars.push_back(!w.last);
      at = next;
      w = kid;
    }
    out.stack.push_back(w);
    out.offset = at;
    return true;
  }
  return false;
}

// Writes the text in pieces side by side: each piece starts where the sums
// place it and stops where the next begins. The pieces are checked to join
// up as the one walk would (the walk's state where each ends is the next
// one's start, and the next one's first indentation is what copying from
// the line before would give); false when they do not, or a thread could
// not start, and the caller writes the text in one walk.
template <class Unit>
bool write_in_pieces(const FusionAST& forest, const TreeTextSums& sums, Unit* out, size_t units, size_t pieces) {
  if (sums.nodes.size() != forest.arena.node_count() || sums.segments.size() != forest.segments.size()) return false;
  std::vector<WalkState> starts(1);
  for (size_t k = 1; k < pieces; ++k) {
    WalkState s;
    if (!state_at(forest, sums, units / pieces * k, s)) return false;
    if (s.offset > starts.back().offset && s.offset < units) starts.push_back(std::move(s));
  }
  const size_t n = starts.size();
  std::vector<std::optional<UnitWriter<Unit>>> writers(n);
  std::vector<char> done(n, 0);
  for (size_t k = 0; k < n; ++k)
    writers[k].emplace(forest, out, k + 1 < n ? starts[k + 1].offset : units, &sums.segments);
  auto work = [&](size_t k) noexcept {
    try {
      done[k] = writers[k]->write_piece(starts[k]);
    } catch (...) {
      done[k] = 0;  // out of memory for the walk's stack
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(n - 1);
  bool started = true;
  for (size_t k = 1; k < n && started; ++k) {
    try {
      threads.emplace_back(work, k);
    } catch (...) {
      started = false;
    }
  }
  work(0);
  for (auto& t : threads) t.join();
  if (!started) return false;
  for (size_t k = 0; k < n; ++k) {
    if (!done[k] || !writers[k]->full()) return false;
    const WalkState& end = writers[k]->state();
    if (k + 1 == n) {
      if (end.root != forest.roots.size()) return false;
      continue;
    }
    const WalkState& next = starts[k + 1];
    if (!end.same_walk(next)) return false;
    if (next.header) continue;
    // The next piece's first line as the one walk would indent it.
    const Work& top = next.stack.back();
    const size_t depth = top.depth;
    if (depth == 0) continue;
    const Unit* line = out + next.offset;
    const Unit* prev = writers[k]->last_line();
    if (!prev) return false;
    const size_t copied = writers[k]->last_depth() >= depth ? depth : depth - 1;
    if (!std::equal(line, line + kIndentChars * copied, prev)) return false;
    if (copied < depth) {
      const Unit* lvl = line + kIndentChars * copied;
      if (lvl[0] != static_cast<Unit>(top.bar ? kBar : ' ') || lvl[1] != ' ' || lvl[2] != ' ') return false;
    }
  }
  return true;
}

}  // namespace

bool write_tree_text(const FusionAST& forest, uint8_t* out, size_t units) {
  return UnitWriter<uint8_t>(forest, out, units).write();
}
bool write_tree_text(const FusionAST& forest, uint16_t* out, size_t units) {
  return UnitWriter<uint16_t>(forest, out, units).write();
}
bool write_tree_text(const FusionAST& forest, uint32_t* out, size_t units) {
  return UnitWriter<uint32_t>(forest, out, units).write();
}

bool write_tree_text_in_pieces(const FusionAST& forest, const TreeTextSums& sums, uint8_t* out, size_t units,
                               size_t pieces) {
  return write_in_pieces(forest, sums, out, units, pieces);
}
bool write_tree_text_in_pieces(const FusionAST& forest, const TreeTextSums& sums, uint16_t* out, size_t units,
                               size_t pieces) {
  return write_in_pieces(forest, sums, out, units, pieces);
}
bool write_tree_text_in_pieces(const FusionAST& forest, const TreeTextSums& sums, uint32_t* out, size_t units,
                               size_t pieces) {
  return write_in_pieces(forest, sums, out, units, pieces);
}

size_t tree_text_pieces(size_t units) {
  constexpr size_t kUnitsPerPiece = size_t{1} << 20;
  constexpr size_t kMaxPieces = 4;
  const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
  return std::max<size_t>(1, std::min({kMaxPieces, cores, units / kUnitsPerPiece}));
}

}  // namespace tavrel::engine::structure::ast
