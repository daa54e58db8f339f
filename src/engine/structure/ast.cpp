// Forest views, completeness, surface text and tree text. Completeness is
// memoised per call (a node shared by several parents is decided once); the
// answers are those of the plain recursive definitions.
#include "engine/structure/ast.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "engine/debug.h"
#include "engine/structure/tree_text_size.h"

namespace tavrel::engine::structure::ast {

using parse::arena::ArenaChild;
using parse::arena::NodeStatus;
using parse::arena::ParseArena;

FusionAST::FusionAST(grammar::SPG g, ParseArena a, std::vector<grammar::Segment> s, std::vector<size_t> r,
                     std::string in)
    : grammar(std::move(g)), arena(std::move(a)), segments(std::move(s)), roots(std::move(r)), input(std::move(in)) {}

FusionAST::FusionAST(const FusionAST& o)
    : grammar(o.grammar),
      arena(o.arena.snapshot(__FILE__, __LINE__)),
      segments(o.segments),
      roots(o.roots),
      input(o.input) {}

FusionAST& FusionAST::operator=(const FusionAST& o) {
  if (this != &o) {
    FusionAST copy(o);
    *this = std::move(copy);
  }
  return *this;
}

bool FusionAST::is_complete() const {
  using debug::DebugLevel;
  const bool trace = debug::is_debug_enabled(DebugLevel::TRACE, "fusion");
  if (trace)
    debug::write_trace("fusion",
                       "FusionForest::is_complete: input='" + input + "' roots=" + std::to_string(roots.size()));
  bool result = false;
  for (size_t r : roots) {
    if (node_has_complete_alt(arena, r)) {
      result = true;
      break;
    }
  }
  if (debug::is_debug_enabled(DebugLevel::TRACE, "fusion"))
    debug::write_trace("fusion", std::string("is_complete: result=") + (result ? "true" : "false"));
  return result;
}

namespace {
// A node that can have a complete alternative at all: settled, not partial,
// with alternatives stored.
bool may_be_complete(const ParseArena& arena, const parse::arena::ArenaNode& n) {
  return n.status != NodeStatus::Partial && n.settled != 0 && arena.first_alt_of(n) != nullptr;
}
}  // namespace

bool node_has_complete_alt(const ParseArena& arena, size_t root) {
  // One pass in id order reads the pools in the order they were written
  // and each alternative once. A child at or past its parent's id (which
  // the parser never makes, but a hand-built arena may) leaves the answer
  // to the walk, whose order then decides.
  if (root >= arena.node_count()) return false;
  // The pass visits every node up to the root; when they far outnumber the
  // root's span (a right-recursive list keeps a node per pair of
  // positions, most of them under no root), the walk visits fewer.
  const auto* top = arena.node(root);
  if (!may_be_complete(arena, *top)) return false;  // as the walk answers at once
  if (root / 16 > size_t{top->end} - top->start + 1) return node_has_complete_alt_plain(arena, root);
  std::vector<uint8_t> complete(root + 1, 0);
  for (size_t id = 0; id <= root; ++id) {
    const auto* n = arena.node(id);
    if (!may_be_complete(arena, *n)) continue;
    bool answer = false;
    for (size_t k = 0; k < n->alt_count; ++k) {
      bool all = true;
      for (const ArenaChild& c : arena.alt(n->first_alt + k)->children) {
        if (c.is_node() && c.node >= id) return node_has_complete_alt_plain(arena, root);
        if (c.is_node() ? !complete[c.node] : c.lexeme.complete == 0) all = false;
      }
      answer = answer || all;
    }
    complete[id] = answer ? 1 : 0;
  }
  return complete[root] != 0;
}

bool node_has_complete_alt_plain(const ParseArena& arena, size_t root) {
  // 0 unvisited, 1 children pushed, 2 false, 3 true. Children have smaller
  // ids than their parents, so a child is always decided before its parent
  // comes back to the top of the stack.
  std::vector<uint8_t> memo(arena.node_count(), 0);
  auto decided_true = [&](size_t id) { return id < memo.size() && memo[id] == 3; };
  if (root >= memo.size()) return false;
  std::vector<size_t> stack{root};
  while (!stack.empty()) {
    size_t id = stack.back();
    if (memo[id] >= 2) {
      stack.pop_back();
      continue;
    }
    const auto* n = arena.node(id);
    if (!may_be_complete(arena, *n)) {
      memo[id] = 2;
      stack.pop_back();
      continue;
    }
    if (memo[id] == 0) {
      memo[id] = 1;
      for (size_t k = 0; k < n->alt_count; ++k)
        for (const ArenaChild& c : arena.alt(n->first_alt + k)->children)
          if (c.is_node() && c.node < memo.size() && memo[c.node] == 0) stack.push_back(c.node);
      continue;
    }
    bool answer = false;
    for (size_t k = 0; k < n->alt_count && !answer; ++k) {
      answer = true;
      for (const ArenaChild& c : arena.alt(n->first_alt + k)->children) {
        if (c.is_node() ? !decided_true(c.node) : c.lexeme.complete == 0) {
          answer = false;
          break;
        }
      }
    }
    memo[id] = answer ? 3 : 2;
    stack.pop_back();
  }
  return memo[root] == 3;
}

std::string render_span(uint32_t start, uint32_t end, const std::vector<grammar::Segment>& segments) {
  std::string out;
  for (uint32_t i = start; i < end && i < segments.size(); ++i) {
    if (i > start) out += ' ';
    out += segments[i].text;
  }
  return out;
}

std::string text_from_node(const ParseArena& arena, const std::vector<grammar::Segment>& segments, size_t id) {
  return join_terminal_texts(arena, segments, id,
                             [](const parse::arena::Lexeme& lexeme, const std::vector<grammar::Segment>& segs) {
                               return render_span(lexeme.start, lexeme.end, segs);
                             });
}

std::string join_terminal_texts(const ParseArena& arena, const std::vector<grammar::Segment>& segments, size_t id,
                                TerminalText terminal_text) {
  // Joining the non-empty pieces level by level equals joining the non-empty
  // terminal pieces in order, so one flat walk suffices.
  struct Work {
    bool terminal;  // false: expand node `id`
    parse::arena::Lexeme lexeme;
    size_t id;
  };
  std::string out;
  std::vector<Work> stack{{false, {}, id}};
  while (!stack.empty()) {
    Work w = stack.back();
    stack.pop_back();
    if (w.terminal) {
      if (w.lexeme.complete == 0) continue;
      std::string piece = terminal_text(w.lexeme, segments);
      if (piece.empty()) continue;
      if (!out.empty()) out += ' ';
      out += piece;
      continue;
    }
    const auto* n = arena.node(w.id);
    if (!n) continue;
    const auto* alt = arena.first_alt_of(*n);
    if (!alt) continue;
    for (size_t i = alt->children.size(); i-- > 0;) {
      const ArenaChild c = alt->children[i];
      stack.push_back(c.is_node() ? Work{false, {}, c.node} : Work{true, c.lexeme, 0});
    }
  }
  return out;
}

std::vector<FusionChild> FusionNode::children() const {
  std::vector<FusionChild> out;
  const auto* n = forest_->arena.node(id_);
  if (!n) return out;
  const auto* alt = forest_->arena.first_alt_of(*n);
  if (!alt) return out;
  for (const ArenaChild& c : alt->children) {
    if (c.is_node()) out.push_back({FusionChild::Tag::Node, FusionNode(forest_, c.node), "", false});
    else
      out.push_back({FusionChild::Tag::Terminal, FusionNode(forest_, 0),
                     render_span(c.lexeme.start, c.lexeme.end, forest_->segments), c.lexeme.complete != 0});
  }
  return out;
}

bool FusionNode::is_transparent() const {
  const auto* n = forest_->arena.node(id_);
  if (!n) return false;
  const auto* alt = forest_->arena.first_alt_of(*n);
  return alt && forest_->grammar.is_transparent(alt->nt, alt->alt);
}

namespace {

std::string too_large(size_t limit) { return tree_text_too_large(limit); }

// Walks the tree text of node `id` line by line, in output order, handing
// each line's pieces (prefix, connector, label, suffix; the newline is the
// caller's) to `emit`; stops with false as soon as `emit` does.
//
// Every pending entry's prefix is a prefix of the current one (its parent's
// child prefix), so one buffer holds them all and an entry keeps only its
// length: memory stays linear in the depth whatever the text's size.
template <class Emit>
bool walk_tree(const ParseArena& arena, const std::vector<grammar::Segment>& segments, size_t id,
               std::string_view prefix, bool is_last, Emit&& emit) {
  struct Work {
    bool terminal;  // false: the node `id`
    parse::arena::Lexeme lexeme;
    size_t id;
    size_t prefix_len;
    size_t bars_len;
    bool last;
  };
  std::string buf(prefix);
  // The indentation added below `prefix`, one entry per level: 1 for "│  ",
  // 0 for "   " (for writers that expand it themselves).
  std::vector<uint8_t> bars;
  std::vector<Work> stack{{false, {}, id, buf.size(), 0, is_last}};
  while (!stack.empty()) {
    const Work w = stack.back();
    stack.pop_back();
    buf.resize(w.prefix_len);
    bars.resize(w.bars_len);
    const Indent indent{buf, prefix.size(), bars};
    const std::string_view connector = w.last ? "└─ " : "├─ ";
    if (w.terminal) {
      // One segment, the usual case, is handed out as it stands.
      const uint32_t a = w.lexeme.start, b = w.lexeme.end;
      if (b == a + 1 && a < segments.size()) {
        if (!emit(indent, connector, segments[a].text, "")) return false;
      } else if (!emit(indent, connector, render_span(a, b, segments), "")) {
        return false;
      }
      continue;
    }
    const auto* n = arena.node(w.id);
    if (!n) {
      if (!emit(indent, connector, "?", "")) return false;
      continue;
    }
    // "nt{nt}" and ":EvidenceId({id})", written in place: no allocation per line.
    char label[2 + 20] = {'n', 't'};
    char* label_end = std::to_chars(label + 2, label + sizeof label, n->nt).ptr;
    char suffix[12 + 20 + 1] = {':', 'E', 'v', 'i', 'd', 'e', 'n', 'c', 'e', 'I', 'd', '('};
    char* suffix_end = std::to_chars(suffix + 12, suffix + sizeof suffix - 1, n->evidence).ptr;
    *suffix_end++ = ')';
    if (!emit(indent, connector, std::string_view(label, static_cast<size_t>(label_end - label)),
              std::string_view(suffix, static_cast<size_t>(suffix_end - suffix))))
      return false;
    const auto* alt = arena.first_alt_of(*n);
    if (!alt || alt->children.empty()) continue;
    buf += w.last ? "   " : "│  ";
    bars.push_back(w.last ? 0 : 1);
    const auto& kids = alt->children;
    for (size_t i = kids.size(); i-- > 0;) {
      const bool last = i + 1 == kids.size();
      const ArenaChild c = kids[i];
      stack.push_back(c.is_node() ? Work{false, {}, c.node, buf.size(), bars.size(), last}
                                  : Work{true, c.lexeme, 0, buf.size(), bars.size(), last});
    }
  }
  return true;
}

// Appends one line to `sink` unless that would take it past `limit` bytes.
struct LineWriter {
  std::string& sink;
  size_t limit;
  bool operator()(const Indent& indent, std::string_view connector, std::string_view a, std::string_view b) {
    const std::string_view prefix = indent.text;
    const size_t line = prefix.size() + connector.size() + a.size() + b.size() + 1;
    if (line > limit || sink.size() > limit - line) return false;
    sink += prefix;
    sink += connector;
    sink += a;
    sink += b;
    sink += '\n';
    return true;
  }
};

// Adds up line lengths into `total` while it stays within `limit`.
struct LineCounter {
  size_t& total;
  size_t limit;
  bool operator()(const Indent& indent, std::string_view connector, std::string_view a, std::string_view b) {
    const std::string_view prefix = indent.text;
    const size_t line = prefix.size() + connector.size() + a.size() + b.size() + 1;
    if (line > limit || total > limit - line) return false;
    total += line;
    return true;
  }
};

std::string header(size_t i) { return "\nTree " + std::to_string(i) + ":\n"; }

// Forwards each line.
struct LineForwarder {
  TextPieces& out;
  bool operator()(const Indent& indent, std::string_view connector, std::string_view a, std::string_view b) {
    return out.line(indent, connector, a, b);
  }
};

}  // namespace

std::string tree_text_too_large(size_t budget) {
  return "tree text too large: more than " + std::to_string(budget) + " bytes";
}

bool walk_forest_text(const FusionAST& forest, TextPieces& out) {
  for (size_t i = 0; i < forest.roots.size(); ++i) {
    if (!out.piece(header(i))) return false;
    if (!walk_tree(forest.arena, forest.segments, forest.roots[i], "", true, LineForwarder{out})) return false;
  }
  return true;
}

Status FusionNode::fmt_tree(std::string& sink, std::string_view prefix, bool is_last, size_t limit) const {
  if (!walk_tree(forest_->arena, forest_->segments, id_, prefix, is_last, LineWriter{sink, limit}))
    return Err{too_large(limit)};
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

std::optional<size_t> tree_text_size_by_walk(const ParseArena& arena, const std::vector<grammar::Segment>& segments,
                                             const std::vector<size_t>& roots, size_t budget) {
  size_t total = 0;
  for (size_t i = 0; i < roots.size(); ++i) {
    const size_t h = header(i).size();
    if (h > budget - total) return std::nullopt;
    total += h;
    if (!walk_tree(arena, segments, roots[i], "", true, LineCounter{total, budget})) return std::nullopt;
  }
  return total;
}

// The byte size of the forest text for `roots`; none once it passes `budget`.
// Per-node sums take time linear in the nodes where the walk takes time
// linear in the text, but memory per node where the walk takes memory per
// level: they serve forests of a few nodes per segment, the walk the rest
// (a right-recursive list makes a node per span) and whatever the sums
// cannot decide.
static std::optional<size_t> tree_text_size(const ParseArena& arena, const std::vector<grammar::Segment>& segments,
                                            const std::vector<size_t>& roots, size_t budget) {
  constexpr size_t kNodesPerSegment = 16;
  if (arena.node_count() <= kNodesPerSegment * (segments.size() + 64)) {
    TreeTextSizer sizer;
    if (auto total = sizer.total(arena, segments, roots, budget)) return total;
  }
  return tree_text_size_by_walk(arena, segments, roots, budget);
}

Status check_tree_text_size(const ParseArena& arena, const std::vector<grammar::Segment>& segments,
                            const std::vector<size_t>& roots, size_t budget) {
  if (!tree_text_size(arena, segments, roots, budget)) return Err{too_large(budget)};
  return {};
}

Result<std::string> forest_tree_text(const FusionAST& forest, size_t budget) {
  // Sized first, so a text past the budget allocates nothing and one that
  // fits is written into a buffer of its exact size.
  const auto total = tree_text_size(forest.arena, forest.segments, forest.roots, budget);
  if (!total) return Err{too_large(budget)};
  std::string out;
  out.reserve(*total);
  for (size_t i = 0; i < forest.roots.size(); ++i) {
    out += header(i);
    walk_tree(forest.arena, forest.segments, forest.roots[i], "", true, LineWriter{out, static_cast<size_t>(-1)});
  }
  return out;
}

}  // namespace tavrel::engine::structure::ast
