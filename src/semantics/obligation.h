// Obligations: what a parser item still owes its typing rule. Each binding
// name of the rule is pending until the child that carries it completes;
// the paths say through which children and alternatives it can still be
// reached. Items step their obligations down to predicted children, prune
// the alternatives worth predicting, and resolve them on completion.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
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
class PathList {
 public:
  PathList() = default;
  PathList(std::vector<GrammarPath> paths)  // NOLINT(google-explicit-constructor)
      : list_(paths.empty() ? nullptr : std::make_shared<const std::vector<GrammarPath>>(std::move(paths))) {}
  PathList(std::initializer_list<GrammarPath> paths) : PathList(std::vector<GrammarPath>(paths)) {}

  const std::vector<GrammarPath>& list() const { return list_ ? *list_ : none(); }
  auto begin() const { return list().begin(); }
  auto end() const { return list().end(); }
  size_t size() const { return list().size(); }
  bool empty() const { return size() == 0; }
  const GrammarPath& operator[](size_t i) const { return list()[i]; }
  bool operator==(const PathList& o) const { return list_ == o.list_ || list() == o.list(); }

 private:
  static const std::vector<GrammarPath>& none();
  std::shared_ptr<const std::vector<GrammarPath>> list_;  // null: no routes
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
// obligations at every step, and most steps change nothing in them.
class Obligations {
 public:
  Obligations() = default;
  explicit Obligations(std::vector<Obligation> items)
      : items_(items.empty() ? nullptr : std::make_shared<std::vector<Obligation>>(std::move(items))) {}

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

  // The first obligation named `name`, or null.
  const Obligation* find(std::string_view name) const;
  // This list followed by `more`.
  void append(const Obligations& more);

  const std::vector<Obligation>& items() const { return items_ ? *items_ : empty_list(); }
  // The list for changing; unshared first.
  std::vector<Obligation>& items() { return own(); }
  size_t size() const { return items_ ? items_->size() : 0; }
  bool empty() const { return size() == 0; }

  bool operator==(const Obligations& o) const { return items() == o.items(); }

 private:
  static const std::vector<Obligation>& empty_list();
  std::vector<Obligation>& own();

  std::shared_ptr<std::vector<Obligation>> items_;  // null: no obligations
};

}  // namespace tavrel::semantics::obligation
