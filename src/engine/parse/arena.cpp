// Parse arena storage and the text of a token span.
#include "engine/parse/arena.h"

#include "engine/debug.h"

namespace tavrel::engine::parse::arena {

std::optional<std::string> Lexeme::value(const std::vector<grammar::Segment>& segments) const {
  if (end > segments.size()) return std::nullopt;
  std::string out;
  for (uint32_t i = start; i < end; ++i) {
    if (i > start) out += ' ';
    out += segments[i].text;
  }
  return out;
}

void ArenaNode::set_binding(std::string name, BindingStatus status) {
  for (auto& [k, v] : bindings) {
    if (k == name) {
      v = status;
      return;
    }
  }
  bindings.emplace_back(std::move(name), status);
}

const BindingStatus* ArenaNode::binding(std::string_view name) const {
  for (const auto& [k, v] : bindings)
    if (k == name) return &v;
  return nullptr;
}

size_t ParseArena::push_node(ArenaNode node, std::vector<PackedAlt> alts) {
  node.first_alt = alts_.size();
  node.alt_count = alts.size();
  for (auto& a : alts) alts_.push_back(std::move(a));
  nodes_.push_back(std::move(node));
  return nodes_.size() - 1;
}

ParseArena ParseArena::snapshot(std::string_view file, uint32_t line) const {
  using debug::DebugLevel;
  if (debug::is_debug_enabled(DebugLevel::TRACE, "fusion_memory"))
    debug::write_trace("fusion_memory",
                       "parse_arena_snapshot file=" + std::string(file) + " line=" + std::to_string(line));
  ParseArena copy;
  copy.nodes_ = nodes_;
  copy.alts_ = alts_;
  return copy;
}

void ParseArena::clear() {
  nodes_.clear();
  alts_.clear();
}

const PackedAlt* ParseArena::first_alt_of(const ArenaNode& n) const {
  if (n.alt_count == 0 || n.first_alt >= alts_.size() || n.alt_count > alts_.size() - n.first_alt) return nullptr;
  return &alts_[n.first_alt];
}

}  // namespace tavrel::engine::parse::arena
