// The binding-path cache: per typing-rule name and binding name, the sorted,
// duplicate-free list of grammar paths to the bound symbols.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/path.h"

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

 private:
  std::unordered_map<std::string, std::unordered_map<std::string, Paths>> map_;
};

}  // namespace tavrel::engine::binding
