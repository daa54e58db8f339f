// Obligations: what a parser item still owes its typing rule. Each binding
// name of the rule is pending until the child that carries it completes;
// the paths say through which children and alternatives it can still be
// reached. Items step their obligations down to predicted children, prune
// the alternatives worth predicting, and resolve them on completion.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/parse/node_values.h"
#include "engine/path.h"

namespace tavrel::engine::grammar {
class SPG;
}

namespace tavrel::semantics::obligation {

using engine::parse::arena::Lexeme;
using engine::path::GrammarPath;

// An obligation's routes. They never change once built, and every item
// that resolves a child copies its obligations, so copies share one list.
// The one-step routes are also summed up inline, as resolving a child asks
// for them on every waiting item.
class PathList {
 public:
  PathList() = default;
  PathList(std::vector<GrammarPath> paths);  // NOLINT(google-explicit-constructor)
  PathList(std::initializer_list<GrammarPath> paths) : PathList(std::vector<GrammarPath>(paths)) {}

  // Whether some route is the single step (child position `pos`,
  // alternative `alt`): the symbol itself is that child.
  bool has_step(size_t pos, size_t alt) const {
    if (steps_ == Steps::None) return false;
    if (steps_ == Steps::One) return pos == step_pos_ && alt == step_alt_;
    return scan_step(pos, alt);
  }

  const std::vector<GrammarPath>& list() const { return list_ ? *list_ : none(); }
  auto begin() const { return list().begin(); }
  auto end() const { return list().end(); }
  size_t size() const { return list().size(); }
  bool empty() const { return size() == 0; }
  const GrammarPath& operator[](size_t i) const { return list()[i]; }
  bool operator==(const PathList& o) const { return list_ == o.list_ || list() == o.list(); }

 private:
  static const std::vector<GrammarPath>& none();
  bool scan_step(size_t pos, size_t alt) const;

  std::shared_ptr<const std::vector<GrammarPath>> list_;  // null: no routes
  // One-step routes: none, exactly one (kept here), or others to look up.
  enum class Steps : uint8_t { None, One, Scan };
  Steps steps_ = Steps::None;
  uint32_t step_pos_ = 0;
  uint32_t step_alt_ = 0;
};

struct Obligation {
  std::optional<size_t> evidence;  // the resolving node's evidence id
  std::string name;
  PathList paths;                // routes left from the item to the symbol
  std::optional<Lexeme> lexeme;  // none: pending

  bool pending() const { return !lexeme.has_value(); }

  // The obligation kept for a seeded item of alternative `alt`, or none.
  std::optional<Obligation> for_seed(size_t alt) const;
  // The obligation handed to the child at position `pos` of alternative
  // `alt`, or none.
  std::optional<Obligation> step(size_t pos, size_t alt) const;

  bool operator==(const Obligation&) const = default;
};

// Copies share one list until a copy changes it: a parser copies an item's
// obligations at every step, and most steps change nothing in them. The
// list is one block (reference count and entries), as a right-recursive
// list resolves a copy for every span.
class Obligations {
 public:
  Obligations() = default;
  explicit Obligations(std::vector<Obligation> items);

  // The obligations of a new item of alternative `alt` of nonterminal `nt`
  // under its own rule (empty when it has none).
  static Obligations create(const engine::grammar::SPG& grammar, size_t nt, size_t alt);

  Obligations for_seed(size_t alt) const;
  Obligations step(size_t pos, size_t alt) const;
  // (nonterminal, alternative) pairs to predict for nonterminal `nt`.
  std::vector<std::pair<size_t, size_t>> prune(size_t nt, const engine::grammar::SPG& grammar) const;
  // Resolves pending obligations with the node completed at child `pos`
  // of alternative `alt`.
  void resolve_nonterminal(size_t pos, size_t alt, const engine::parse::arena::ArenaNode& node);
  // The same on a copy: the list stays shared when nothing resolves.
  Obligations resolved(size_t pos, size_t alt, const engine::parse::arena::ArenaNode& node) const;

  // The first obligation named `name`, or null.
  const Obligation* find(std::string_view name) const;
  // This list followed by `more`.
  void append(const Obligations& more);

  std::span<const Obligation> items() const { return {items_.get(), size_}; }
  // The list for changing; unshared first.
  std::span<Obligation> items() { return {own(), size_}; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  bool operator==(const Obligations& o) const {
    return size_ == o.size_ && std::equal(items().begin(), items().end(), o.items().begin());
  }

 private:
  // An unshared copy of `list` in a new block.
  static std::shared_ptr<Obligation[]> block_of(std::span<const Obligation> list);
  Obligation* own();

  std::shared_ptr<Obligation[]> items_;  // null: no obligations
  size_t size_ = 0;
};

}  // namespace tavrel::semantics::obligation
