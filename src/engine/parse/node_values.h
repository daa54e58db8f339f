// The values a parse node is made of and that items, obligations and the
// typing domain share: token spans, child references, node status and the
// node record itself. Kept apart from the arena's pools so
// the typing layer can see them without the parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/grammar/tokenizer.h"

namespace tavrel::engine::parse::arena {

// A span of segments [start, end).
struct Lexeme {
  uint32_t start = 0;
  uint32_t end = 0;
  uint8_t extensible = 0;
  uint8_t complete = 0;

  // The segment texts of the span joined by one space; none when the span
  // reaches past the segment list.
  std::optional<std::string> value(const std::vector<grammar::Segment>& segments) const;
  bool operator==(const Lexeme&) const = default;
};

// Laid out node, lexeme, tag: 24 bytes rather than 32, which counts in the
// forest of a long right-recursive list (a child list per span).
struct ArenaChild {
  enum class Tag : uint8_t { Node = 0, Terminal = 1 };
  size_t node = 0;  // Node
  Lexeme lexeme;    // Terminal
  Tag tag = Tag::Node;

  static ArenaChild of_node(size_t id) { return {id, {}, Tag::Node}; }
  static ArenaChild of_terminal(Lexeme l) { return {0, l, Tag::Terminal}; }
  bool is_node() const { return tag == Tag::Node; }
  bool operator==(const ArenaChild&) const = default;
};

enum class NodeStatus : uint8_t { Complete = 0, Partial = 1, Extensible = 2 };

// 32 bytes: with its stored alternative (16) and two children (8) a node of
// a right-recursive list takes 56 bytes in the arena.
struct ArenaNode {
  uint32_t nt = 0;
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t evidence = 0;
  uint32_t first_alt = 0;
  uint16_t alt_count = 0;
  NodeStatus status = NodeStatus::Complete;
  uint8_t settled : 1 = 1;
  // Set by the parser: the node and every node below it are settled and
  // not partial, and every token below it is complete, so the node has a
  // complete alternative. Parents read it when telling readings apart.
  uint8_t whole : 1 = 0;
  std::optional<uint32_t> effect;
};

static_assert(sizeof(ArenaNode) <= 32, "arena nodes stay compact");

}  // namespace tavrel::engine::parse::arena
