// The tree text's writers: sinks of the one walk (tree_text_walk.h) that
// write the parts of tree_text_layout.h.
#include "engine/structure/tree_text_write.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/structure/tree_text_layout.h"
#include "engine/structure/tree_text_size.h"
#include "engine/structure/tree_text_walk.h"
#include "support/utf8.h"

namespace tavrel::engine::structure::ast {

namespace {

// Units that are UTF-8 bytes.
struct Utf8Units {
  using Unit = char;
  static constexpr size_t units(const TextExtent& e) { return e.bytes; }
  static void glyph(Unit*& out, char32_t c) {
    // The layout's glyphs take three bytes; any other code point is written
    // as well, for the writer to stay a plain function of its input.
    char buf[4];
    size_t n = 0;
    if (c < 0x80) {
      buf[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
      buf[n++] = static_cast<char>(0xC0 | (c >> 6));
      buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      buf[n++] = static_cast<char>(0xE0 | (c >> 12));
      buf[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      buf[n++] = static_cast<char>(0xF0 | (c >> 18));
      buf[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      buf[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    std::memcpy(out, buf, n);
    out += n;
  }
  static bool text(Unit*& out, std::string_view s) {
    std::memcpy(out, s.data(), s.size());
    out += s.size();
    return true;
  }
};

// Units that are code points.
template <class U>
struct CodePoints {
  using Unit = U;
  static constexpr size_t units(const TextExtent& e) { return e.chars; }
  static void glyph(Unit*& out, char32_t c) { *out++ = static_cast<Unit>(c); }
  // False, having written what decoded before it, at bytes that are not
  // UTF-8 or a code point too wide for a unit.
  static bool text(Unit*& out, std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
      if (*p < 0x80) {
        *out++ = static_cast<Unit>(*p++);
        continue;
      }
      const utf8::Decoded d = utf8::decode(p, end);
      if (d.len == 0 || d.c > std::numeric_limits<Unit>::max()) return false;
      *out++ = static_cast<Unit>(d.c);
      p += d.len;
    }
    return true;
  }
};

// Writes the walk's headers and lines into [out, out + units). Each line's
// length is known before it is written, so a text that would not fit stops
// the writer instead.
template <class Units>
class Writer {
 public:
  using Unit = typename Units::Unit;
  static constexpr bool kLevels = false;

  Writer(const std::vector<grammar::Segment>& segments, Unit* out, size_t units)
      : segments_(segments), out_(out), end_(out + units) {}

  bool header(size_t i) {
    if (!room(Units::units(layout::header_extent(i)))) return false;
    layout::header(*this, i);
    prev_ = nullptr;
    prev_depth_ = 0;
    return true;
  }

  bool line(const TreeLine& line) {
    const size_t indent = indent_units(line.depth, line.bars);
    if (!room(saturating::add(indent, tail_bound(line)))) {
      // Near the end of the room: the line's exact length.
      layout::Measure tail;
      line_tail(tail, line, segments_);
      if (!room(saturating::add(indent, Units::units(tail.extent())))) return false;
    }
    Unit* const start = out_;
    if (line.depth) {
      // Neither test fails in the walk's order; they keep the copy inside
      // what is written.
      if (!prev_ || prev_depth_ + 1 < line.depth) return false;
      const size_t shared = shared_levels(prev_depth_, line.depth);
      const size_t shared_bars = shared == line.depth ? line.bars : line.bars - (line.bar ? 1 : 0);
      const size_t copied = indent_units(shared, shared_bars);
      if (copied > static_cast<size_t>(out_ - prev_)) return false;
      std::memcpy(out_, prev_, copied * sizeof(Unit));
      out_ += copied;
      if (shared < line.depth) layout::level(*this, line.bar);
    }
    prev_ = start;
    prev_depth_ = line.depth;
    line_tail(*this, line, segments_);
    return !bad_;
  }

  // Whether the text came out whole and took the room exactly.
  bool done() const { return !bad_ && out_ == end_; }

  // The layout's output.
  template <size_t N>
  void ascii(const char (&s)[N]) {
    for (size_t i = 0; i + 1 < N; ++i) out_[i] = static_cast<Unit>(static_cast<unsigned char>(s[i]));
    out_ += N - 1;
  }
  void number(uint64_t v) {
    const size_t n = layout::digits(v);
    for (size_t i = n; i-- > 0; v /= 10) out_[i] = static_cast<Unit>('0' + v % 10);
    out_ += n;
  }
  void glyph(char32_t c) { Units::glyph(out_, c); }
  void text(std::string_view s) {
    if (!Units::text(out_, s)) bad_ = true;
  }

 private:
  static constexpr size_t kBlank = Units::units(layout::kLevel[0]);
  static constexpr size_t kBar = Units::units(layout::kLevel[1]);
  static size_t indent_units(size_t depth, size_t bars) { return depth * kBlank + bars * (kBar - kBlank); }

  // At least the units of a line's connector, body and newline, without
  // measuring them: a node's numbers take at most 20 digits ("?" less),
  // and a terminal's text no more units than bytes.
  static constexpr size_t kConnectorUnits =
      std::max(Units::units(layout::kConnector[0]), Units::units(layout::kConnector[1]));
  static constexpr size_t kNodeTail =
      kConnectorUnits + Units::units(layout::kEndLine) + Units::units(layout::extent_of([](auto& out) {
        constexpr uint64_t kWidest = std::numeric_limits<uint64_t>::max();
        layout::node_body(out, kWidest, kWidest);
      }));
  size_t tail_bound(const TreeLine& line) const {
    if (line.body != TreeLine::Body::Terminal) return kNodeTail;
    size_t bytes = kConnectorUnits + Units::units(layout::kEndLine);
    const size_t stop = std::min<size_t>(line.end, segments_.size());
    for (size_t i = line.start; i < stop; ++i) bytes = saturating::add(bytes, segments_[i].text.size() + 1);
    return bytes;
  }

  bool room(size_t units) const { return units <= static_cast<size_t>(end_ - out_); }

  const std::vector<grammar::Segment>& segments_;
  Unit* out_;
  Unit* const end_;
  const Unit* prev_ = nullptr;  // the start of the line before, in this tree
  size_t prev_depth_ = 0;
  bool bad_ = false;
};

template <class U>
bool write_code_points(const FusionAST& forest, U* out, size_t units) {
  Writer<CodePoints<U>> writer(forest.segments, out, units);
  TreeWalk walk(forest.arena);
  return walk.forest(forest.roots, writer) && writer.done();
}

// Appends each line to a string, its indentation written level by level
// from the walk's record of them; a line that would take the string past
// `limit` bytes is taken back and stops the walk.
class PlainWriter {
 public:
  static constexpr bool kLevels = true;

  PlainWriter(std::string& sink, std::string_view prefix, size_t limit, const std::vector<grammar::Segment>& segments)
      : sink_(sink), prefix_(prefix), limit_(limit), segments_(segments) {}

  bool line(const TreeLine& line) {
    const size_t before = sink_.size();
    sink_ += prefix_;
    for (size_t d = 0; d < line.depth; ++d) layout::level(*this, line.levels[d] != 0);
    line_tail(*this, line, segments_);
    if (sink_.size() <= limit_) return true;
    sink_.resize(before);
    return false;
  }

  // The layout's output.
  template <size_t N>
  void ascii(const char (&s)[N]) {
    sink_.append(s, N - 1);
  }
  void number(uint64_t v) {
    char buf[20];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    sink_.append(buf, static_cast<size_t>(r.ptr - buf));
  }
  void glyph(char32_t c) { support::utf8::append(sink_, c); }
  void text(std::string_view s) { sink_ += s; }

 private:
  std::string& sink_;
  std::string_view prefix_;
  size_t limit_;
  const std::vector<grammar::Segment>& segments_;
};

}  // namespace

std::string tree_text_too_large(size_t budget) {
  return "tree text too large: more than " + std::to_string(budget) + " bytes";
}

Result<std::string> forest_tree_text(const FusionAST& forest, size_t budget) {
  // Sized first, so a text past the budget allocates nothing and one that
  // fits is written into a buffer of its exact size.
  const auto sized = size_tree_text(forest.arena, forest.segments, forest.roots, budget);
  if (!sized) return Err{tree_text_too_large(budget)};
  std::string out(sized->bytes, '\0');
  Writer<Utf8Units> writer(forest.segments, out.data(), out.size());
  TreeWalk walk(forest.arena);
  if (!walk.forest(forest.roots, writer) || !writer.done())
    return Err{std::string("tree text: the text written does not match its size")};
  return out;
}

bool write_tree_text(const FusionAST& forest, uint8_t* out, size_t units) {
  return write_code_points(forest, out, units);
}
bool write_tree_text(const FusionAST& forest, uint16_t* out, size_t units) {
  return write_code_points(forest, out, units);
}
bool write_tree_text(const FusionAST& forest, uint32_t* out, size_t units) {
  return write_code_points(forest, out, units);
}

Status FusionNode::fmt_tree(std::string& sink, std::string_view prefix, bool is_last, size_t limit) const {
  PlainWriter writer(sink, prefix, limit, forest_->segments);
  TreeWalk walk(forest_->arena);
  if (!walk.tree(id_, is_last, writer)) return Err{tree_text_too_large(limit)};
  return {};
}

void FusionNode::fmt_tree(std::string& sink, std::string_view prefix, bool is_last) const {
  (void)fmt_tree(sink, prefix, is_last, static_cast<size_t>(-1));
}

std::string FusionNode::to_string() const {
  std::string out;
  fmt_tree(out, "", true);
  return out;
}

}  // namespace tavrel::engine::structure::ast
