// Parse arena storage and the text of a token span.
#include "engine/parse/arena.h"

#include <atomic>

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

ParseArena::Pools& ParseArena::own() {
  if (!pools_) {
    pools_ = std::make_shared<Pools>();
  } else if (pools_.use_count() > 1) {
    pools_ = std::make_shared<Pools>(*pools_);
  } else {
    // Pairs with the release of the other holders' last decrement, so their
    // reads happen before our writes.
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  return const_cast<Pools&>(*pools_);
}

size_t ParseArena::push_node(ArenaNode node, std::vector<PackedAlt> alts) {
  Pools& p = own();
  node.first_alt = p.alts.size();
  node.alt_count = alts.size();
  for (auto& a : alts) p.alts.push_back(std::move(a));
  p.nodes.push_back(std::move(node));
  return p.nodes.size() - 1;
}

ParseArena ParseArena::snapshot(std::string_view file, uint32_t line) const {
  using debug::DebugLevel;
  if (debug::is_debug_enabled(DebugLevel::TRACE, "fusion_memory"))
    debug::write_trace("fusion_memory",
                       "parse_arena_snapshot file=" + std::string(file) + " line=" + std::to_string(line));
  ParseArena copy;
  copy.pools_ = pools_;
  return copy;
}

void ParseArena::clear() { pools_.reset(); }

const PackedAlt* ParseArena::first_alt_of(const ArenaNode& n) const {
  const size_t total = alt_count();
  if (n.alt_count == 0 || n.first_alt >= total || n.alt_count > total - n.first_alt) return nullptr;
  return &pools_->alts[n.first_alt];
}

}  // namespace tavrel::engine::parse::arena
