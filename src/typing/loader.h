// The rules section of a specification: loading rule blocks and rewrite
// lines, writing the rules back, checking rule types and rewrite sides
// against the grammar, and building the trees of every rule type.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "result.h"
#include "typing/rule.h"
#include "typing/types.h"

namespace tavrel::engine::grammar {
class SPG;
}

namespace tavrel::typing::loader {

struct Loaded {
  std::unordered_map<std::string, rule::TypingRule> rules;
  std::vector<std::pair<std::string, std::string>> rewrites;
};

using TypeTrees = std::unordered_map<types::TypeExpr, types::TyExpr, types::TypeExprHash>;

Result<Loaded> load(const std::vector<std::string>& blocks);
std::string save(const engine::grammar::SPG& grammar);
Status check(const engine::grammar::SPG& grammar);
TypeTrees type_trees(const engine::grammar::SPG& grammar);

}  // namespace tavrel::typing::loader
