// Forest views, completeness and surface text; the tree text is written in
// tree_text_write.cpp. Completeness is memoised per call (a node shared by
// several parents is decided once); the answers are those of the plain
// recursive definitions.
#include "engine/structure/ast.h"

#include <utility>

#include "engine/debug.h"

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

}  // namespace tavrel::engine::structure::ast
