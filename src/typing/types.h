// Type expressions of typing rules: the atom list as written
// (`TypeExpr`, cut by `TypeExpr::parse`) and the tree built from it with
// the grammar (`TyExpr`).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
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

// A tree value; copy, compare, print and free walk it with explicit stacks,
// so a deep tree never exhausts the call stack.
struct TyExpr {
  enum class Kind : uint8_t { Var, Ref, Ctx, Inst, Top, Empty, Raw, App };
  Kind kind = Kind::Top;
  std::string text;          // Var/Ref/Ctx/Inst: the name; Raw: the text; App: the label
  std::vector<TyExpr> args;  // App only

  TyExpr() = default;
  TyExpr(Kind k, std::string t, std::vector<TyExpr> a = {}) : kind(k), text(std::move(t)), args(std::move(a)) {}
  TyExpr(const TyExpr& o);
  TyExpr(TyExpr&& o) noexcept = default;
  TyExpr& operator=(const TyExpr& o);
  TyExpr& operator=(TyExpr&& o) noexcept;
  ~TyExpr();

  static TyExpr top() { return TyExpr{}; }
  static TyExpr empty() { return TyExpr(Kind::Empty, {}); }
  static TyExpr var(std::string name) { return TyExpr(Kind::Var, std::move(name)); }
  static TyExpr ref(std::string name) { return TyExpr(Kind::Ref, std::move(name)); }
  static TyExpr ctx(std::string name) { return TyExpr(Kind::Ctx, std::move(name)); }
  static TyExpr inst(std::string name) { return TyExpr(Kind::Inst, std::move(name)); }
  static TyExpr raw(std::string text) { return TyExpr(Kind::Raw, std::move(text)); }
  static TyExpr app(std::string label, std::vector<TyExpr> args) {
    return TyExpr(Kind::App, std::move(label), std::move(args));
  }

  // The tree of a rule's type expression, built with the grammar's notation
  // when it is more than a single atom. `bindings` is the rule's binding set.
  static Result<TyExpr> build(const engine::grammar::SPG& grammar, const TypeExpr& expr,
                              const std::unordered_set<std::string>& bindings);
  // The term of a tree made of Var, Raw and App only.
  Result<term::Term> to_term() const;

  // "?a", "x", "Γ(x)", "inst(x)", "⊤", "∅", "'raw'", "Label(a, b)".
  std::string to_string() const;
  bool operator==(const TyExpr& o) const;
  bool operator!=(const TyExpr& o) const { return !(*this == o); }
};

}  // namespace tavrel::typing::types
