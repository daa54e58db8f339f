// The tree text's line grammar, the one place that says what the text of
// parse(), feed() and try_feed() looks like:
//
//   text            := for each root i, in root order: header(i) tree(root, "", last)
//   header(i)       := "\nTree " i ":\n"
//   tree(n, I, L)   := I connector(L) body(n) "\n", then for each child c of
//                      n's first alternative, in order:
//                      tree(c, I level(not L), c is the last child)
//   connector(L)    := L ? "└─ " : "├─ "
//   level(bar)      := bar ? "│  " : "   "
//   body(node)      := "nt" nt ":EvidenceId(" evidence ")"
//   body(missing)   := "?"                    (an id past the arena)
//   body(terminal)  := the texts of the span's segments, joined by " "
//
// Each part is written to an output with four calls: ascii("..."),
// number(v) in decimal, glyph(c) (one code point) and text(utf8). Writers
// write them; Measure counts them, so every size in the structure folder
// comes from these functions too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/grammar/tokenizer.h"
#include "engine/parse/arena.h"
#include "engine/structure/text_extent.h"

namespace tavrel::engine::structure::ast::layout {

inline constexpr char32_t kBar = U'\u2502';         // │
inline constexpr char32_t kHorizontal = U'\u2500';  // ─
inline constexpr char32_t kLastCorner = U'\u2514';  // └
inline constexpr char32_t kTee = U'\u251C';         // ├

template <class Out>
constexpr void header(Out& out, size_t i) {
  out.ascii("\nTree ");
  out.number(i);
  out.ascii(":\n");
}

template <class Out>
constexpr void level(Out& out, bool bar) {
  if (bar) {
    out.glyph(kBar);
  } else {
    out.ascii(" ");
  }
  out.ascii("  ");
}

template <class Out>
constexpr void connector(Out& out, bool last) {
  out.glyph(last ? kLastCorner : kTee);
  out.glyph(kHorizontal);
  out.ascii(" ");
}

template <class Out>
constexpr void node_body(Out& out, uint64_t nt, uint64_t evidence) {
  out.ascii("nt");
  out.number(nt);
  out.ascii(":EvidenceId(");
  out.number(evidence);
  out.ascii(")");
}

template <class Out>
constexpr void missing_body(Out& out) {
  out.ascii("?");
}

template <class Out>
[[gnu::always_inline]] inline void terminal_body(Out& out, uint32_t start, uint32_t end,
                                                 const std::vector<grammar::Segment>& segments) {
  const size_t stop = end < segments.size() ? end : segments.size();
  for (size_t i = start; i < stop; ++i) {
    if (i > start) out.ascii(" ");
    out.text(segments[i].text);
  }
}

template <class Out>
constexpr void end_line(Out& out) {
  out.ascii("\n");
}

constexpr size_t digits(uint64_t v) {
  size_t n = 1;
  while (v >= 10) v /= 10, ++n;
  return n;
}

// The output that counts. It measures the parts of a line or a header,
// whose sizes add up to no more than the memory they are read from, so its
// sums need no saturation (and fold to constants where the parts are).
class Measure {
 public:
  template <size_t N>
  constexpr void ascii(const char (&)[N]) {
    add(N - 1, N - 1);
  }
  constexpr void number(uint64_t v) {
    const size_t n = digits(v);
    add(n, n);
  }
  constexpr void glyph(char32_t c) {
    add(utf8::encoded_size(c), 1);
    if (c >= 0x80 && c > e_.widest) e_.widest = static_cast<uint32_t>(c);
  }
  void text(std::string_view s) {
    const TextExtent t = text_extent(s);
    add(t.bytes, t.chars);
    e_.widest = std::max(e_.widest, t.widest);
    e_.utf8 = e_.utf8 & t.utf8;
  }
  constexpr const TextExtent& extent() const { return e_; }

 private:
  constexpr void add(size_t bytes, size_t chars) {
    e_.bytes += bytes;
    e_.chars += chars;
  }
  TextExtent e_;
};

// The extent of what `write(out)` writes.
template <class Write>
constexpr TextExtent extent_of(Write&& write) {
  Measure m;
  write(m);
  return m.extent();
}

// The fixed parts, measured once.
inline constexpr TextExtent kLevel[2] = {extent_of([](auto& o) { level(o, false); }),
                                         extent_of([](auto& o) { level(o, true); })};
inline constexpr TextExtent kConnector[2] = {extent_of([](auto& o) { connector(o, false); }),
                                             extent_of([](auto& o) { connector(o, true); })};
inline constexpr TextExtent kEndLine = extent_of([](auto& o) { end_line(o); });

constexpr TextExtent header_extent(size_t i) {
  return extent_of([i](auto& o) { header(o, i); });
}

// `depth` levels of indentation, `bars` of them "│  ".
constexpr TextExtent indent_extent(size_t depth, size_t bars) {
  TextExtent e = repeated(kLevel[0], depth - bars);
  e += repeated(kLevel[1], bars);
  return e;
}

}  // namespace tavrel::engine::structure::ast::layout
