// Binding paths: the walk that finds every bound symbol below a rule-bound
// nonterminal, and the sorted map that stores the routes.
#include "engine/binding.h"

#include <algorithm>

#include "engine/grammar/spg.h"

namespace tavrel::engine::binding {

void BindingMap::insert(const std::string& rule, const std::string& binding, path::GrammarPath path) {
  Paths& list = map_[rule][binding];
  if (batch_) {
    list.push_back(std::move(path));
    return;
  }
  // The order is total (equal only when the steps are equal), so the sorted
  // position is unique: a binary search both finds a duplicate and places
  // the new path where a stable re-sort would.
  auto it = std::lower_bound(list.begin(), list.end(), path, path::path_less);
  if (it != list.end() && *it == path) return;
  list.insert(it, std::move(path));
}

void BindingMap::end_batch() {
  batch_ = false;
  for (auto& [rule, by_binding] : map_) {
    for (auto& [binding, list] : by_binding) {
      std::sort(list.begin(), list.end(),
                [](const path::GrammarPath& a, const path::GrammarPath& b) { return path::path_less(a, b); });
      list.erase(std::unique(list.begin(), list.end()), list.end());
    }
  }
}

const BindingMap::Paths* BindingMap::get(std::string_view binding, std::string_view rule) const {
  auto r = map_.find(std::string(rule));
  if (r == map_.end()) return nullptr;
  auto b = r->second.find(std::string(binding));
  if (b == r->second.end()) return nullptr;
  return &b->second;
}

void collect_paths(const grammar::SPG& grammar, std::string_view nt, size_t j,
                   const grammar::production::Production& alternative, const std::string& rule, path::GrammarPath& path,
                   OnStack& on_stack, BindingMap& map, const std::unordered_set<std::string>* descend,
                   WalkLimits* limits) {
  if (limits != nullptr) {
    if (limits->exceeded) return;
    if (limits->calls_left == 0) {
      limits->exceeded = true;
      return;
    }
    --limits->calls_left;
  }
  for (const auto& [name, alt] : on_stack) {
    if (alt == j && name == nt) return;
  }
  on_stack.emplace_back(nt, j);
  if (path.size() < path::kMaxPathSteps) {
    for (size_t i = 0; i < alternative.rhs.size(); ++i) {
      const grammar::Symbol& sym = alternative.rhs[i];
      if (sym.binding) {
        if (limits != nullptr) {
          if (limits->paths_left == 0) limits->exceeded = true;
          if (limits->exceeded) break;
          --limits->paths_left;
        }
        path::GrammarPath found = path;
        found.emplace_back(i, j);
        map.insert(rule, *sym.binding, std::move(found));
      }
      if (!sym.is_nonterminal()) continue;
      if (grammar.nt_rules.count(sym.name) != 0) continue;  // its own rule: a boundary
      if (descend != nullptr && descend->count(sym.name) == 0) continue;
      auto alts = grammar.productions.find(sym.name);
      if (alts == grammar.productions.end()) continue;
      path.emplace_back(i, j);
      for (size_t k = 0; k < alts->second.size(); ++k) {
        collect_paths(grammar, alts->first, k, alts->second[k], rule, path, on_stack, map, descend, limits);
      }
      path.pop_back();
    }
  }
  on_stack.pop_back();
}

}  // namespace tavrel::engine::binding

namespace tavrel::engine::grammar {

void SPG::build_bindings() {
  // Rule-less nonterminals from which some bound symbol can be reached
  // through rule-less nonterminals: a walk anywhere else records nothing.
  std::unordered_map<std::string, std::vector<std::string>> users;  // child -> rule-less parents
  std::vector<std::string> work;
  std::unordered_set<std::string> reaches;
  for (const auto& [name, alts] : productions) {
    if (nt_rules.count(name) != 0) continue;
    bool bound = false;
    for (const Production& p : alts) {
      for (const Symbol& s : p.rhs) {
        if (s.binding) bound = true;
        if (s.is_nonterminal()) users[s.name].push_back(name);
      }
    }
    if (bound && reaches.insert(name).second) work.push_back(name);
  }
  while (!work.empty()) {
    std::string child = std::move(work.back());
    work.pop_back();
    auto it = users.find(child);
    if (it == users.end()) continue;
    for (const std::string& parent : it->second) {
      if (reaches.insert(parent).second) work.push_back(parent);
    }
  }

  binding::BindingMap map;
  map.begin_batch();
  binding::WalkLimits limits;
  path::GrammarPath path;
  binding::OnStack on_stack;
  for (const auto& [nt, rule] : nt_rules) {
    auto alts = productions.find(nt);
    if (alts == productions.end()) continue;
    for (size_t j = 0; j < alts->second.size(); ++j) {
      collect_paths(*this, alts->first, j, alts->second[j], rule, path, on_stack, map, &reaches, &limits);
    }
  }
  bindings_overflow_ = limits.exceeded;
  if (limits.exceeded) {
    // Incomplete either way, and the loaders give up on it: skip the sort.
    bindings = binding::BindingMap();
    return;
  }
  map.end_batch();
  bindings = std::move(map);
}

}  // namespace tavrel::engine::grammar
