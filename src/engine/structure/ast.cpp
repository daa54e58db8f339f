// Forest views, completeness, surface text and tree text. Completeness is
// memoised per call (a node shared by several parents is decided once); the
// answers are those of the plain recursive definitions.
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
    debug::write_trace("fusion", "FusionForest::is_complete: input='" + input + "' roots=" + std::to_string(roots.size()));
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

bool node_has_complete_alt(const ParseArena& arena, size_t root) {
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
    if (n->status == NodeStatus::Partial || n->settled == 0 || !arena.first_alt_of(*n)) {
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
  // Joining the non-empty pieces level by level equals joining the non-empty
  // terminal pieces in order, so one flat walk suffices.
  struct Work {
    const ArenaChild* child;  // null: expand node `id`
    size_t id;
  };
  std::string out;
  std::vector<Work> stack{{nullptr, id}};
  while (!stack.empty()) {
    Work w = stack.back();
    stack.pop_back();
    if (w.child) {
      if (w.child->lexeme.complete == 0) continue;
      std::string piece = render_span(w.child->lexeme.start, w.child->lexeme.end, segments);
      if (piece.empty()) continue;
      if (!out.empty()) out += ' ';
      out += piece;
      continue;
    }
    const auto* n = arena.node(w.id);
    if (!n) continue;
    const auto* alt = arena.first_alt_of(*n);
    if (!alt) continue;
    for (auto it = alt->children.rbegin(); it != alt->children.rend(); ++it)
      stack.push_back(it->is_node() ? Work{nullptr, it->node} : Work{&*it, 0});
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
    if (c.is_node())
      out.push_back({FusionChild::Tag::Node, FusionNode(forest_, c.node), "", false});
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

void FusionNode::fmt_tree(std::string& sink, std::string_view prefix, bool is_last) const {
  struct Work {
    bool terminal;
    size_t id;         // node id
    std::string text;  // terminal text
    std::string prefix;
    bool last;
  };
  std::vector<Work> stack;
  stack.push_back({false, id_, "", std::string(prefix), is_last});
  while (!stack.empty()) {
    Work w = std::move(stack.back());
    stack.pop_back();
    const char* connector = w.last ? "└─ " : "├─ ";
    if (w.terminal) {
      sink += w.prefix;
      sink += connector;
      sink += w.text;
      sink += '\n';
      continue;
    }
    const auto* n = forest_->arena.node(w.id);
    sink += w.prefix;
    sink += connector;
    if (!n) {
      sink += "?\n";
      continue;
    }
    sink += "nt" + std::to_string(n->nt) + ":EvidenceId(" + std::to_string(n->evidence) + ")\n";
    std::string child_prefix = w.prefix + (w.last ? "   " : "│  ");
    auto kids = FusionNode(forest_, w.id).children();
    for (size_t i = kids.size(); i-- > 0;) {
      bool last = i + 1 == kids.size();
      if (kids[i].tag == FusionChild::Tag::Node)
        stack.push_back({false, kids[i].node.id(), "", child_prefix, last});
      else
        stack.push_back({true, 0, std::move(kids[i].text), child_prefix, last});
    }
  }
}

std::string FusionNode::to_string() const {
  std::string out;
  fmt_tree(out, "", true);
  return out;
}

}  // namespace tavrel::engine::structure::ast
