// Type expressions of typing rules: the atom list as written
// (`TypeExpr`, cut by `TypeExpr::parse`) and the tree built from it with
// the grammar (`TyExpr`).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "result.h"

namespace tavrel::engine::grammar {
class SPG;
}
namespace tavrel::typing::term {
class Term;
}

namespace tavrel::typing::types {

struct Atom {
  enum class Kind : uint8_t { Raw, Var, Ref, Ctx, Inst, Top, Empty };
  Kind kind = Kind::Top;
  std::string text;  // Raw: the text; Var/Ref/Ctx/Inst: the name

  std::string to_string() const;
  bool operator==(const Atom& o) const = default;
};

struct TypeExpr {
  std::vector<Atom> atoms;

  static Result<TypeExpr> parse(std::string_view text);
  std::string to_string() const;  // atoms back to back
  bool operator==(const TypeExpr& o) const = default;
  size_t hash() const;
};

struct TypeExprHash {
  size_t operator()(const TypeExpr& e) const { return e.hash(); }
};

struct TyExpr {
  enum class Kind : uint8_t { Var, Ref, Ctx, Inst, Top, Empty, Raw, App };
  Kind kind = Kind::Top;
  std::string text;           // Var/Ref/Ctx/Inst: the name; Raw: the text; App: the label
  std::vector<TyExpr> args;   // App only

  static TyExpr top() { return TyExpr{}; }

  // The tree of a rule's type expression, built with the grammar's notation
  // when it is more than a single atom. `bindings` is the rule's binding set.
  static Result<TyExpr> build(const engine::grammar::SPG& grammar, const TypeExpr& expr,
                              const std::unordered_set<std::string>& bindings);
  // The term of a tree made of Var, Raw and App only.
  Result<term::Term> to_term() const;

  std::string to_string() const;
  bool operator==(const TyExpr& o) const = default;
};

}  // namespace tavrel::typing::types
