// The values a parse node is made of and that items, obligations and the
// typing domain share: token spans, child references, node status, binding
// records and the node record itself. Kept apart from the arena's pools so
// the typing layer can see them without the parser.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
  Lexeme lexeme;        // Resolved
  size_t evidence = 0;  // Resolved: 0 when the obligation carried none
  size_t position = 0;  // Pending: index of the obligation in the item

  static BindingStatus resolved(Lexeme l, size_t evidence) { return {Tag::Resolved, l, evidence, 0}; }
  static BindingStatus pending(size_t position) { return {Tag::Pending, {}, 0, position}; }
  bool operator==(const BindingStatus&) const = default;
};

// A node's bindings: most nodes (every node of a grammar without typing
// rules) have none, so an empty list costs one null pointer; the others
// keep their count and entries in one block (a typed list has a record
// per span, so a node's bindings take one allocation).
class BindingList {
 public:
  using Entry = std::pair<std::string, BindingStatus>;
  BindingList() = default;
  BindingList(const BindingList& o);
  BindingList& operator=(const BindingList& o);
  BindingList(BindingList&& o) noexcept : block_(std::exchange(o.block_, nullptr)) {}
  BindingList& operator=(BindingList&& o) noexcept {
    if (this != &o) {
      release();
      block_ = std::exchange(o.block_, nullptr);
    }
    return *this;
  }
  ~BindingList() { release(); }

  size_t size() const { return block_ ? block_->size : 0; }
  bool empty() const { return size() == 0; }
  const Entry* begin() const { return block_ ? block_->entries() : nullptr; }
  const Entry* end() const { return block_ ? block_->entries() + block_->size : nullptr; }
  Entry* begin() { return block_ ? block_->entries() : nullptr; }
  Entry* end() { return block_ ? block_->entries() + block_->size : nullptr; }
  const Entry& operator[](size_t i) const { return begin()[i]; }
  // Room for `n` entries in all, so that adding up to them allocates no more.
  void reserve(size_t n);
  void emplace_back(std::string name, BindingStatus status);
  bool operator==(const BindingList& o) const { return size() == o.size() && std::equal(begin(), end(), o.begin()); }

 private:
  // The block's head; the entries follow it.
  struct alignas(Entry) Block {
    uint32_t size = 0;
    uint32_t capacity = 0;
    Entry* entries() { return reinterpret_cast<Entry*>(this + 1); }                    // NOLINT
    const Entry* entries() const { return reinterpret_cast<const Entry*>(this + 1); }  // NOLINT
  };
  void release() noexcept;

  Block* block_ = nullptr;
};

// 40 bytes: with its stored alternative (24) and two children (8) a node of
// a right-recursive list takes 72 bytes in the arena.
struct ArenaNode {
  uint32_t nt = 0;
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t evidence = 0;
  uint32_t first_alt = 0;
  uint16_t alt_count = 0;
  NodeStatus status = NodeStatus::Complete;
  uint8_t settled = 1;
  std::optional<uint32_t> effect;
  // One entry per binding name; a later insert of a name replaces it.
  BindingList bindings;

  void set_binding(std::string name, BindingStatus status);
  const BindingStatus* binding(std::string_view name) const;
};

static_assert(sizeof(ArenaNode) <= 40, "arena nodes stay compact");

}  // namespace tavrel::engine::parse::arena
