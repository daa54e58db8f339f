// The order of the tree text's lines (tree_text_layout.h): one walk, with
// an explicit stack (a long right-recursive list nests once per element),
// handing each header and line to a sink. Sizing and writing are sinks of
// it: whatever they count or write, they see the same lines in the same
// order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/grammar/tokenizer.h"
#include "engine/parse/arena.h"
#include "engine/structure/tree_text_layout.h"

namespace tavrel::engine::structure::ast {

// One line of a tree: its indentation, connector and body.
struct TreeLine {
  enum class Body : uint8_t { Node, Terminal, Missing };
  Body body = Body::Missing;
  bool last = true;                               // connector "└─ ", else "├─ "
  bool bar = false;                               // its deepest level is "│  " (depth > 0)
  size_t depth = 0;                               // levels of indentation
  size_t bars = 0;                                // how many of them are "│  "
  const parse::arena::ArenaNode* node = nullptr;  // Node
  uint32_t start = 0, end = 0;                    // Terminal: its span of segments
  // Each level, 1 for "│  ": only for a sink that asks (kLevels), valid
  // during the call.
  const uint8_t* levels = nullptr;
};

// A line's connector, body and newline (all but its indentation).
template <class Out>
void line_tail(Out& out, const TreeLine& line, const std::vector<grammar::Segment>& segments) {
  layout::connector(out, line.last);
  switch (line.body) {
    case TreeLine::Body::Node: layout::node_body(out, line.node->nt, line.node->evidence); break;
    case TreeLine::Body::Terminal: layout::terminal_body(out, line.start, line.end, segments); break;
    case TreeLine::Body::Missing: layout::missing_body(out); break;
  }
  layout::end_line(out);
}

// A line's first `shared_levels(previous depth, depth)` levels are those of
// the line before it in walk order (inside one tree): that line is its
// parent (one level less) or the last line of an earlier sibling's subtree
// (as deep or deeper), and each starts with the indentation of the
// parent's children. So no line is more than one level deeper than the
// line before it, and a writer may copy a line's indentation from there and
// write at most one level itself.
constexpr size_t shared_levels(size_t previous_depth, size_t depth) {
  return previous_depth < depth ? previous_depth : depth;
}

// A sink has `bool header(size_t i)`, `bool line(const TreeLine&)` and
// `static constexpr bool kLevels`; false from either stops the walk.
class TreeWalk {
 public:
  explicit TreeWalk(const parse::arena::ParseArena& arena) : arena_(arena) {}

  // For each root, its header and its tree.
  template <class Sink>
  bool forest(const std::vector<size_t>& roots, Sink& sink) {
    for (size_t i = 0; i < roots.size(); ++i)
      if (!sink.header(i) || !tree(roots[i], true, sink)) return false;
    return true;
  }

  // The lines of the tree of `root`, its own line drawn with connector `last`.
  template <class Sink>
  bool tree(size_t root, bool last, Sink& sink) {
    stack_.clear();
    levels_.clear();
    push(false, root, 0, 0, last, false, 0, 0);
    while (!stack_.empty()) {
      // Field by field: the entry was just stored a field at a time, and
      // one wide load of it would wait for those stores to retire.
      const Entry& top = stack_.back();
      TreeLine line;
      line.last = top.last;
      line.bar = top.bar;
      line.depth = top.depth;
      line.bars = top.bars;
      line.start = top.start;
      line.end = top.end;
      const bool terminal = top.terminal;
      const size_t id = top.id;
      stack_.pop_back();
      const parse::arena::ArenaNode* n = terminal ? nullptr : arena_.node(id);
      line.body = terminal ? TreeLine::Body::Terminal : n ? TreeLine::Body::Node : TreeLine::Body::Missing;
      line.node = n;
      if constexpr (Sink::kLevels) {
        // Every pending entry's levels begin the current ones: they only
        // shrink back to the entry's depth.
        levels_.resize(line.depth);
        line.levels = levels_.data();
      }
      if (!sink.line(line)) return false;
      if (!n) continue;
      const auto* alt = arena_.first_alt_of(*n);
      if (!alt || alt->children.empty()) continue;
      if constexpr (Sink::kLevels) levels_.push_back(line.last ? 0 : 1);
      const auto& kids = alt->children;
      const size_t bars = line.bars + (line.last ? 0 : 1);
      for (size_t i = kids.size(); i-- > 0;) {
        const parse::arena::ArenaChild c = kids[i];
        const bool kid_last = i + 1 == kids.size();
        if (c.is_node()) {
          push(false, c.node, 0, 0, kid_last, !line.last, line.depth + 1, bars);
        } else {
          push(true, 0, c.lexeme.start, c.lexeme.end, kid_last, !line.last, line.depth + 1, bars);
        }
      }
    }
    return true;
  }

 private:
  struct Entry {
    bool terminal;
    bool last;
    bool bar;
    uint32_t start, end;
    size_t id;
    size_t depth;
    size_t bars;
  };

  // Built in its slot field by field, from scalars (see tree()).
  [[gnu::always_inline]] void push(bool terminal, size_t id, uint32_t start, uint32_t end, bool last, bool bar,
                                   size_t depth, size_t bars) {
    Entry& e = stack_.emplace_back();
    e.terminal = terminal;
    e.last = last;
    e.bar = bar;
    e.start = start;
    e.end = end;
    e.id = id;
    e.depth = depth;
    e.bars = bars;
  }

  const parse::arena::ParseArena& arena_;
  std::vector<Entry> stack_;
  std::vector<uint8_t> levels_;
};

}  // namespace tavrel::engine::structure::ast
