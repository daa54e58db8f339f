// Typing rules: named inference rules whose premises speak about a node's
// bound symbols and whose conclusion gives the node's type and the context
// bindings it exports. Parsed from premise/conclusion text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "result.h"
#include "typing/types.h"

namespace tavrel::typing::rule {

using Setting = std::vector<std::pair<std::string, types::TypeExpr>>;

struct Ascription {
  std::string term;  // binding name whose node must have the type
  types::TypeExpr ty;
  bool operator==(const Ascription&) const = default;
};
struct Membership {
  std::string name;  // binding name whose token text must be in the context
  bool operator==(const Membership&) const = default;
};
struct Equality {
  types::TypeExpr lhs, rhs;
  bool operator==(const Equality&) const = default;
};
using Judgment = std::variant<Ascription, Membership, Equality>;

std::string judgment_to_string(const Judgment& j);

struct Premise {
  Judgment judgment;
  Setting setting;  // context extensions before "⊢" (ascriptions only)

  std::string to_string() const;
  bool operator==(const Premise&) const = default;
};

struct Conclusion {
  types::TypeExpr ty;
  Setting extensions;  // "Γ → Γ[x:τ] ⊢ τ"

  std::string to_string() const;
  bool operator==(const Conclusion&) const = default;
};

struct TypingRule {
  std::string name;
  std::vector<Premise> premises;
  Conclusion conclusion;

  // `new` is a C++ keyword.
  static Result<TypingRule> new_(std::string premises, std::string conclusion, std::string_view name);

  // Setting types and judgment types of each premise, then the conclusion's
  // extension types, then the conclusion type.
  std::vector<const types::TypeExpr*> type_exprs() const;
  std::unordered_set<std::string> used_bindings() const;
  // Every binding name the rule's program reads: used_bindings and the
  // names whose token text a type looks up in the context (Γ(x), inst(x)).
  std::unordered_set<std::string> referenced_bindings() const;
  std::string pretty(size_t indent) const;

  bool operator==(const TypingRule&) const = default;
};

namespace RuleParser {
Result<Premise> parse_premise(std::string_view text);
Result<Setting> parse_extensions(std::string_view text);
}  // namespace RuleParser

}  // namespace tavrel::typing::rule
