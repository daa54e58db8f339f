// The codes of an item's children.
#include "engine/parse/chart_item.h"

#include <stdexcept>

namespace tavrel::engine::parse::parser {

// Encodes a child as the arena's 32-bit word: a node as its id, if below kTerminal; a terminal
// only if it covers exactly one segment and its start fits kStartMask.
uint32_t ItemChildren::encode(const arena::ArenaChild& c) {
  if (c.is_node()) {
    if (c.node >= arena::child_code::kTerminal) throw std::length_error("chart node id past 31 bits");
    return static_cast<uint32_t>(c.node);
  }
  const arena::Lexeme& l = c.lexeme;
  if (l.start > arena::child_code::kStartMask || l.end != l.start + 1)
    throw std::length_error("chart terminal past its code");
  return arena::child_code::of_terminal(l);
}

}  // namespace tavrel::engine::parse::parser
