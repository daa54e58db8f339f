// Placeholder until the rules section lands: no rules, nothing to check.
#include "typing/loader.h"

#include "engine/grammar/spg.h"

namespace tavrel::typing::loader {

Result<Loaded> load(const std::vector<std::string>&) { return Loaded{}; }
std::string save(const engine::grammar::SPG&) { return ""; }
Status check(const engine::grammar::SPG&) { return {}; }
TypeTrees type_trees(const engine::grammar::SPG&) { return {}; }

}  // namespace tavrel::typing::loader
