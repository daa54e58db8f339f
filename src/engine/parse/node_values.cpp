// The text of a token span and a node's binding records.
#include "engine/parse/node_values.h"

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

void ArenaNode::set_binding(std::string name, BindingStatus value) {
  for (auto& [k, v] : bindings) {
    if (k == name) {
      v = value;
      return;
    }
  }
  bindings.emplace_back(std::move(name), value);
}

const BindingStatus* ArenaNode::binding(std::string_view name) const {
  for (const auto& [k, v] : bindings)
    if (k == name) return &v;
  return nullptr;
}

}  // namespace tavrel::engine::parse::arena
