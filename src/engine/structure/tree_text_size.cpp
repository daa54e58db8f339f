// The tree text's extent from per-node sums, and by walking its lines. Both
// measure the parts of tree_text_layout.h, so they agree by construction on
// what a line holds; the tests check that they agree on the whole text.
#include "engine/structure/tree_text_size.h"

#include <algorithm>

#include "engine/structure/tree_text_layout.h"
#include "engine/structure/tree_text_walk.h"

namespace tavrel::engine::structure::ast {

using parse::arena::ArenaChild;
using parse::arena::ParseArena;
using Sized = TreeTextSizer::Sized;
using Kind = Sized::Kind;

namespace {

// Adds a child's share to its parent's own part: its connector, its own
// part, and the level its parent gives it on its lines below the first.
void add_share(TextExtent& own, const NodeText& kid, bool last) {
  // The connector is "└─ " for the last child and "├─ " otherwise; the level added to the child's
  // lines below its first is "   " under a last child and "│  " otherwise.
  own += layout::kConnector[last ? 1 : 0];
  own += kid.own;
  own += repeated(layout::kLevel[last ? 0 : 1], kid.lines - 1);
}

// A terminal is one line: its span's segment texts joined by blanks, then the newline.
NodeText terminal_text(uint32_t start, uint32_t end, const std::vector<grammar::Segment>& segments) {
  return NodeText{1, layout::extent_of([&](auto& out) {
                    layout::terminal_body(out, start, end, segments);
                    layout::end_line(out);
                  })};
}

// An id past the arena is drawn as a single "?" line.
constexpr NodeText kMissing{1, layout::extent_of([](auto& out) {
                              layout::missing_body(out);
                              layout::end_line(out);
                            })};

// Counts the lines the walk hands it while they stay within the budget.
class Counter {
 public:
  static constexpr bool kLevels = false;

  Counter(const std::vector<grammar::Segment>& segments, size_t budget) : segments_(segments), budget_(budget) {}

  bool header(size_t i) { return take(layout::header_extent(i)); }
  bool line(const TreeLine& line) {
    TextExtent e = layout::indent_extent(line.depth, line.bars);
    layout::Measure tail;
    line_tail(tail, line, segments_);
    e += tail.extent();
    return take(e);
  }
  const TextExtent& total() const { return total_; }

 private:
  // Budget is checked before anything is added, so total_ never passes budget_ and the subtraction
  // cannot wrap.
  bool take(const TextExtent& e) {
    if (e.bytes > budget_ - total_.bytes) return false;
    total_ += e;
    return true;
  }

  const std::vector<grammar::Segment>& segments_;
  size_t budget_;
  TextExtent total_;
};

}  // namespace

// Each node is summed once from its children's remembered sums, so the work is linear in the nodes
// summed in this call.
TreeTextSizer::Sized TreeTextSizer::size(const ParseArena& arena, const std::vector<grammar::Segment>& segments,
                                         const std::vector<size_t>& roots, size_t budget) {
  const size_t count = arena.node_count();
  // Drops remembered sums above keep_ or past a smaller arena; nodes from there on are summed
  // again.
  known_ = std::min({known_, keep_, count});
  nodes_.resize(known_);
  nodes_.reserve(count);
  for (size_t id = known_; id < count; ++id) {
    const parse::arena::ArenaNode* n = arena.node(id);
    NodeText s{1, layout::extent_of([n](auto& out) {
                 layout::node_body(out, n->nt, n->evidence);
                 layout::end_line(out);
               })};
    if (const auto* alt = arena.first_alt_of(*n)) {
      // The children's shares (add_share), summed: their own parts, and
      // each fixed part times the children or lines it comes with.
      const auto& kids = alt->children;
      const size_t m = kids.size();
      size_t lines = 0, last_lines = 0;
      for (size_t i = 0; i < m; ++i) {
        const ArenaChild c = kids[i];
        NodeText kid;
        if (!c.is_node()) {
          kid = terminal_text(c.lexeme.start, c.lexeme.end, segments);
        } else if (c.node >= count) {
          kid = kMissing;
        } else if (c.node >= id) {
          nodes_.resize(known_);
          return {};
        } else {
          kid = nodes_[c.node];
        }
        lines = saturating::add(lines, kid.lines);
        last_lines = kid.lines;
        s.own += kid.own;
      }
      // m children bring m - 1 tees and one corner.
      if (m) {
        s.lines = saturating::add(s.lines, lines);
        s.own += repeated(layout::kConnector[0], m - 1);
        s.own += layout::kConnector[1];
        // Bars come from the non-last children's lines below their first: (lines - last_lines) -
        // (m - 1). For children of 2, 3 and 1 lines this gives 6 - 1 - 2 = 3 bars, and 1 - 1 = 0
        // blank levels under the last child.
        s.own += repeated(layout::kLevel[1], lines - last_lines - (m - 1));
        s.own += repeated(layout::kLevel[0], last_lines - 1);
      }
    }
    nodes_.push_back(s);
  }
  // The next call reuses only nodes below keep_.
  known_ = std::min(count, keep_);
  TextExtent total;
  for (size_t i = 0; i < roots.size(); ++i) {
    total += layout::header_extent(i);
    // Each root is drawn as a last child with no indentation; a root past the arena counts as "?".
    add_share(total, roots[i] < count ? nodes_[roots[i]] : kMissing, true);
    // Checked after every root, so a long root list stops early; saturating sums keep an
    // overflowed total past the budget.
    if (total.bytes > budget) return {Kind::TooLarge, {}};
  }
  return {Kind::Fits, total};
}

std::optional<size_t> TreeTextSizer::total(const ParseArena& arena, const std::vector<grammar::Segment>& segments,
                                           const std::vector<size_t>& roots, size_t budget) {
  const Sized sized = size(arena, segments, roots, budget);
  // Both TooLarge and Unknown give none here.
  if (sized.kind != Kind::Fits) return std::nullopt;
  return sized.extent.bytes;
}

bool tree_text_sums_serve(const ParseArena& arena, const std::vector<grammar::Segment>& segments) {
  constexpr size_t kNodesPerSegment = 16;
  // For example, 10 segments allow up to 16 × 74 = 1184 nodes.
  return arena.node_count() <= kNodesPerSegment * (segments.size() + 64);
}

std::optional<TextExtent> size_tree_text(const ParseArena& arena, const std::vector<grammar::Segment>& segments,
                                         const std::vector<size_t>& roots, size_t budget) {
  if (tree_text_sums_serve(arena, segments)) {
    // A fresh sizer has keep_ 0, so nothing is remembered between calls.
    TreeTextSizer sizer;
    const Sized sized = sizer.size(arena, segments, roots, budget);
    if (sized.kind == Kind::Fits) return sized.extent;
    if (sized.kind == Kind::TooLarge) return std::nullopt;
  }
  // Reached when the sums do not serve or return Unknown.
  return tree_text_size_by_walk(arena, segments, roots, budget);
}

std::optional<TextExtent> tree_text_size_by_walk(const ParseArena& arena, const std::vector<grammar::Segment>& segments,
                                                 const std::vector<size_t>& roots, size_t budget) {
  // The counter refuses any header or line that would pass the budget; a walk that stops gives
  // none.
  Counter counter(segments, budget);
  TreeWalk walk(arena);
  if (!walk.forest(roots, counter)) return std::nullopt;
  return counter.total();
}

}  // namespace tavrel::engine::structure::ast
