// The values a parse node is made of and that items, obligations and the
// typing domain share: token spans, child references, node status, binding
// records and the node record itself. Kept apart from the arena's pools so
// the typing layer can see them without the parser.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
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

// 24 bytes; the span first so the tag fits in its padding. Evidence ids are
// those of ArenaNode, 32 bits wide, and a position indexes an item's
// obligations.
struct BindingStatus {
  enum class Tag : uint8_t { Resolved = 0, Pending = 1 };
  Lexeme lexeme;  // Resolved
  Tag tag = Tag::Pending;
  uint32_t evidence = 0;  // Resolved: 0 when the obligation carried none
  uint32_t position = 0;  // Pending: index of the obligation in the item

  static BindingStatus resolved(Lexeme l, size_t evidence) {
    return {.lexeme = l, .tag = Tag::Resolved, .evidence = static_cast<uint32_t>(evidence), .position = 0};
  }
  static BindingStatus pending(size_t position) {
    return {.lexeme = {}, .tag = Tag::Pending, .evidence = 0, .position = static_cast<uint32_t>(position)};
  }
  bool operator==(const BindingStatus&) const = default;
};

static_assert(sizeof(BindingStatus) <= 24, "binding records stay compact");

// A node's bindings, one entry per name, in one block: a count, the
// statuses, their names' sizes and the names' characters. Most nodes (every
// node of a grammar without typing rules) have none, so an empty list costs
// one null pointer; a node of a typed list with two bindings takes one
// 66-byte block (an 80-byte heap chunk, where 40-byte entries took 112).
class BindingList {
 public:
  BindingList() = default;
  BindingList(const BindingList& o);
  BindingList& operator=(const BindingList& o);
  BindingList(BindingList&&) noexcept = default;
  BindingList& operator=(BindingList&&) noexcept = default;

  size_t size() const { return block_ ? header().count : 0; }
  // Heap bytes held.
  size_t bytes() const { return block_ ? block_bytes(size(), header().chars) : 0; }
  bool empty() const { return size() == 0; }
  std::string_view name(size_t i) const;
  const BindingStatus& status(size_t i) const { return statuses()[i]; }
  // The status of `name`, or null.
  const BindingStatus* find(std::string_view name) const;
  // Sets `name`; an entry of that name keeps its place, a new one goes last.
  void set(std::string_view name, const BindingStatus& status);
  struct Named {
    std::string_view name;
    BindingStatus status;
  };
  // `entries` in order, in one allocation; where a name repeats, the later
  // status wins and the first place is kept, as with `set`.
  static BindingList of(std::span<const Named> entries);
  bool operator==(const BindingList& o) const;

 private:
  struct Header {
    uint32_t count = 0;
    uint32_t chars = 0;
  };
  static size_t block_bytes(size_t count, size_t chars) {
    return sizeof(Header) + count * (sizeof(BindingStatus) + sizeof(uint32_t)) + chars;
  }
  const Header& header() const { return *reinterpret_cast<const Header*>(block_.get()); }
  const BindingStatus* statuses() const {
    return reinterpret_cast<const BindingStatus*>(block_.get() + sizeof(Header));
  }
  const std::byte* sizes() const { return block_.get() + sizeof(Header) + header().count * sizeof(BindingStatus); }
  uint32_t name_size(size_t i) const {
    uint32_t n;
    std::memcpy(&n, sizes() + i * sizeof(uint32_t), sizeof(n));
    return n;
  }
  const char* chars() const { return reinterpret_cast<const char*>(sizes() + header().count * sizeof(uint32_t)); }

  std::unique_ptr<std::byte[]> block_;
};

// 40 bytes: with its stored alternative (16) and two children (8) a node of
// a right-recursive list takes 64 bytes in the arena.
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

  void set_binding(std::string_view name, BindingStatus value) { bindings.set(name, value); }
  const BindingStatus* binding(std::string_view name) const { return bindings.find(name); }
};

static_assert(sizeof(ArenaNode) <= 40, "arena nodes stay compact");

}  // namespace tavrel::engine::parse::arena
