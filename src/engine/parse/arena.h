// The parse arena: the node pool and the packed-alternative pool of one
// parse, plus the small values that items, obligations and nodes share
// (token spans, child references, node status, binding records). Nodes are
// only appended; a node id is its index, and children always have smaller
// ids than their parent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

struct BindingStatus {
  enum class Tag : uint8_t { Resolved = 0, Pending = 1 };
  Tag tag = Tag::Pending;
  Lexeme lexeme;         // Resolved
  size_t evidence = 0;   // Resolved: 0 when the obligation carried none
  size_t position = 0;   // Pending: index of the obligation in the item

  static BindingStatus resolved(Lexeme l, size_t evidence) { return {Tag::Resolved, l, evidence, 0}; }
  static BindingStatus pending(size_t position) { return {Tag::Pending, {}, 0, position}; }
  bool operator==(const BindingStatus&) const = default;
};

struct PackedAlt {
  std::vector<ArenaChild> children;
  size_t nt = 0;
  size_t alt = 0;
  bool operator==(const PackedAlt&) const = default;
};

struct ArenaNode {
  size_t nt = 0;
  uint32_t start = 0;
  uint32_t end = 0;
  NodeStatus status = NodeStatus::Complete;
  uint8_t settled = 1;
  size_t evidence = 0;
  std::optional<size_t> effect;
  // One entry per binding name; a later insert of a name replaces it.
  std::vector<std::pair<std::string, BindingStatus>> bindings;
  size_t first_alt = 0;
  size_t alt_count = 0;

  void set_binding(std::string name, BindingStatus status);
  const BindingStatus* binding(std::string_view name) const;
};

// Copies (snapshots included) share the pools until one side appends or
// clears: a parse's forest costs no second copy of its nodes, and a copy
// still behaves as independent.
class ParseArena {
 public:
  // Stores the alternatives, then the node (its first_alt/alt_count are
  // overwritten); returns the node id.
  size_t push_node(ArenaNode node, std::vector<PackedAlt> alts);
  // An independent copy. `file`/`line` name the caller for the trace line.
  ParseArena snapshot(std::string_view file, uint32_t line) const;
  void clear();

  // Null for an id outside the pool. References stay valid across pushes
  // (a push into shared pools leaves the shared copy alive and unchanged).
  const ArenaNode* node(size_t id) const { return id < node_count() ? &pools_->nodes[id] : nullptr; }
  const PackedAlt* alt(size_t index) const { return index < alt_count() ? &pools_->alts[index] : nullptr; }
  // The node's first packed alternative, or null when its range is empty or
  // reaches past the pool.
  const PackedAlt* first_alt_of(const ArenaNode& n) const;
  size_t node_count() const { return pools_ ? pools_->nodes.size() : 0; }
  size_t alt_count() const { return pools_ ? pools_->alts.size() : 0; }

 private:
  struct Pools {
    std::deque<ArenaNode> nodes;
    std::deque<PackedAlt> alts;
  };
  // Pools this arena alone holds, copied first when shared.
  Pools& own();

  std::shared_ptr<const Pools> pools_;  // null: both pools empty
};

}  // namespace tavrel::engine::parse::arena
