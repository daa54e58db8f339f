// Type terms: variables, constructors labelled with nonterminal names, and
// leaves holding a regular language. Immutable values with shared nodes
// (copies are O(1)) and structural equality and hash; every walk is
// iterative. The variable named "⊤" is the top type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"
#include "typing/pattern.h"

namespace tavrel::engine::grammar {
class SPG;
}

namespace tavrel::typing::term {

inline constexpr std::string_view kTop = "⊤";

class Term {
 public:
  enum class Kind : uint8_t { Var = 0, Con = 1, Leaf = 2 };

  Term();  // the top type
  Term(const Term& o) noexcept;
  Term(Term&& o) noexcept;
  Term& operator=(const Term& o) noexcept;
  Term& operator=(Term&& o) noexcept;
  ~Term();

  static Term var(std::string name);
  static Term con(std::string label, std::vector<Term> children);
  static Term leaf(pattern::Pattern p);
  static Term top() { return var(std::string(kTop)); }

  Kind kind() const noexcept;
  bool is_var() const noexcept { return kind() == Kind::Var; }
  bool is_con() const noexcept { return kind() == Kind::Con; }
  bool is_leaf() const noexcept { return kind() == Kind::Leaf; }
  bool is_top() const noexcept;
  const std::string& name() const noexcept;          // Var
  const std::string& label() const noexcept;         // Con
  std::span<const Term> children() const noexcept;   // Con (empty otherwise)
  const pattern::Pattern& pattern() const noexcept;  // Leaf

  bool operator==(const Term& o) const noexcept;
  bool operator!=(const Term& o) const noexcept { return !(*this == o); }
  // Structural, cached at construction.
  size_t hash() const noexcept;
  // True when both values share one node (implies equality).
  bool same_node(const Term& o) const noexcept { return node_ == o.node_; }
  // Cached summaries: some variable (the top type included) / some leaf below.
  bool has_var() const noexcept;
  bool has_leaf() const noexcept;

  // "?x" (name cut at the first '#'), a leaf's pattern text, "f(a, b)".
  std::string to_string() const;
  // Variable names, depth first, duplicates kept.
  std::vector<std::string_view> vars() const;
  // Each distinct variable renamed "{}%{}" with numbers from `start`.
  Term freshen(size_t start) const;

  // Type text in the grammar's own notation ("?x" marks a variable).
  static Result<Term> parse(const engine::grammar::SPG& grammar, std::string_view text);

  struct Node;

 private:
  explicit Term(Node* n) noexcept : node_(n) {}
  static void release(Node* n) noexcept;
  Node* node_;
};

struct TermHash {
  size_t operator()(const Term& t) const noexcept { return t.hash(); }
};

}  // namespace tavrel::typing::term
