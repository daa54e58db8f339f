// Type text in the grammar's own notation: the lexer helpers of rule types,
// placeholders for rule-language atoms, the grammar copy widened to accept
// placeholders, the unique-parse procedure, and rendering terms back.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "result.h"
#include "typing/types.h"

namespace tavrel::engine::grammar {
class SPG;
}
namespace tavrel::engine::structure::ast {
class FusionNode;
}
namespace tavrel::engine::parse::parser {
struct Limits;
}
namespace tavrel::typing::term {
class Term;
}

namespace tavrel::typing::syntax {

// Lexer helpers over a text as a list of characters.
std::optional<std::pair<std::string, size_t>> take_until(const std::u32string& chars, size_t start, char32_t delim);
std::pair<std::string, size_t> take_while(const std::u32string& chars, size_t start);
Result<types::Atom> call_atom(std::string_view name, std::string_view arg);

// Placeholder text "?_m{}" to the tree it stands for.
using PlaceholderMap = std::unordered_map<std::string, types::TyExpr>;

std::pair<std::string, PlaceholderMap> skeletonize(const std::vector<types::Atom>& atoms,
                                                   const std::unordered_set<std::string>& bindings);
// The grammar copy whose terminals also accept the hole syntax "?" + [A-Za-z0-9_]+.
Result<engine::grammar::SPG> augment(const engine::grammar::SPG& grammar);
// The one distinct complete reading of `skeleton` from the start
// candidates (`ty`, else every nonterminal), with `specials`' keys added to
// the tokenizer and `map` giving the trees of placeholders; fails with
// "is ambiguous" or "has no complete parse", or with "is too large to
// parse: {}" (the parser's bound) when a parse reached a size bound. Both
// maps are the same map in every call. `limits` replaces the parser's
// default bounds when given.
Result<types::TyExpr> parse_unique(const engine::grammar::SPG& augmented, std::string_view skeleton,
                                   const PlaceholderMap& specials, const PlaceholderMap& map,
                                   const engine::parse::parser::Limits* limits = nullptr);
// Adds to `found` every placeholder that is the whole trimmed surface text of
// a node under `node` (searching stops below such a node; terminal children
// are not looked at).
void collect_placeholders(const engine::structure::ast::FusionNode& node, const PlaceholderMap& map,
                          std::unordered_set<std::string>& found);
// The tree of a parse node: a placeholder's tree where a node's whole text is
// a placeholder, the first node child of a transparent node, App of the node
// children under the nonterminal's name ("?" if unknown), else Raw text.
// Both walks are iterative and read each node's text once.
types::TyExpr from_node(const engine::structure::ast::FusionNode& node, const PlaceholderMap& map);
// The widened copy of one grammar, made on first use and then reused, so
// that checking many types of one grammar widens it once.
class AugmentCache {
 public:
  explicit AugmentCache(const engine::grammar::SPG& grammar);
  ~AugmentCache();
  AugmentCache(const AugmentCache&) = delete;
  AugmentCache& operator=(const AugmentCache&) = delete;
  const Result<engine::grammar::SPG>& get();

 private:
  const engine::grammar::SPG& grammar_;
  std::unique_ptr<Result<engine::grammar::SPG>> augmented_;
};

// `TyExpr::build` and `Term::parse` over a shared cache: same results.
Result<types::TyExpr> build_tree(AugmentCache& cache, const types::TypeExpr& expr,
                                 const std::unordered_set<std::string>& bindings);
Result<term::Term> parse_term(AugmentCache& cache, std::string_view text);

// A term in the grammar's concrete syntax.
std::string render(const engine::grammar::SPG& grammar, const term::Term& t);

}  // namespace tavrel::typing::syntax
