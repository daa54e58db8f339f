// The binding-path cache: per typing-rule name and binding name, the sorted,
// duplicate-free list of grammar paths to the bound symbols.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/path.h"

namespace tavrel::engine::grammar {
class SPG;
namespace production {
struct Production;
}
}  // namespace tavrel::engine::grammar

namespace tavrel::engine::binding {

class BindingMap {
 public:
  using Paths = std::vector<path::GrammarPath>;

  // Adds `path` under (rule, binding) unless an equal path is listed; keeps
  // the list sorted by path::path_less.
  void insert(const std::string& rule, const std::string& binding, path::GrammarPath path);
  // The paths under rule `rule` and binding `binding`, or null.
  const Paths* get(std::string_view binding, std::string_view rule) const;

  const std::unordered_map<std::string, std::unordered_map<std::string, Paths>>& entries() const { return map_; }

  bool operator==(const BindingMap& o) const { return map_ == o.map_; }

  // Between these two calls insert only appends; end_batch sorts each list
  // and drops duplicates, which gives the lists that inserting one by one
  // would give, in O(n log n) rather than O(n^2) for long lists.
  void begin_batch() { batch_ = true; }
  void end_batch();

 private:
  std::unordered_map<std::string, std::unordered_map<std::string, Paths>> map_;
  bool batch_ = false;
};

// Bounds on one build of the cache. A walk through wide rule-less layers can
// meet astronomically many distinct paths; past these bounds the walk stops
// and `exceeded` is set instead of running without end.
struct WalkLimits {
  size_t calls_left = 5'000'000;
  size_t paths_left = 250'000;
  bool exceeded = false;
};

// The (nonterminal, alternative) pairs on the current descent. Paths hold at
// most kMaxPathSteps steps, so this stays short and a scan beats hashing.
using OnStack = std::vector<std::pair<std::string_view, size_t>>;

// Depth-first walk from alternative `j` (`alternative`) of nonterminal `nt`:
// records under `rule` every bound symbol met, with `path` extended by the
// step into it, and descends into rule-less nonterminals. `path` and
// `on_stack` are restored on return. When `descend` is given, only the
// nonterminals it lists are entered (the others reach no binding, so
// skipping them changes nothing but the time taken).
void collect_paths(const grammar::SPG& grammar, std::string_view nt, size_t j,
                   const grammar::production::Production& alternative, const std::string& rule, path::GrammarPath& path,
                   OnStack& on_stack, BindingMap& map, const std::unordered_set<std::string>* descend = nullptr,
                   WalkLimits* limits = nullptr);

}  // namespace tavrel::engine::binding
