// Compiled typing rules: each rule becomes a straight-line program of
// register instructions, with the instruction range that builds the context
// of each binding's judgment, and a readable listing.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "typing/loader.h"
#include "typing/rule.h"
#include "typing/types.h"

namespace tavrel::typing::ir {

using Reg = size_t;

struct Load {
  types::TyExpr ty;
  Reg dst = 0;
  bool operator==(const Load&) const = default;
};
struct Ascribe {
  std::string term;
  Reg reg = 0;
  bool operator==(const Ascribe&) const = default;
};
struct Equate {
  Reg a = 0, b = 0;
  bool operator==(const Equate&) const = default;
};
struct Member {
  std::string name;
  bool operator==(const Member&) const = default;
};
struct PushScope {
  bool operator==(const PushScope&) const = default;
};
struct PopScope {
  bool operator==(const PopScope&) const = default;
};
struct Extend {
  std::string name;
  Reg reg = 0;
  bool operator==(const Extend&) const = default;
};
struct Emit {
  Reg reg = 0;
  bool operator==(const Emit&) const = default;
};
struct Effect {
  std::string name;
  Reg reg = 0;
  bool operator==(const Effect&) const = default;
};

// Alternative order is the instruction kind's number.
using Instr = std::variant<Load, Ascribe, Equate, Member, PushScope, PopScope, Extend, Emit, Effect>;

// "r0 = ?a", "ascribe e : r0", "push_scope", ...
std::string to_string(const Instr& instr);

struct Program {
  std::string name;
  std::vector<Instr> instrs;
  // Binding name -> half-open range of the Load/Extend pairs that build the
  // context its judgment is evaluated in.
  std::unordered_map<std::string, std::pair<size_t, size_t>> scopes;

  // "name:\n" and one indented line per instruction.
  std::string to_string() const;
};

class Compiler {
 public:
  explicit Compiler(const loader::TypeTrees& trees) : trees_(trees) {}

  // Loads the expression's tree ("⊤" when it has none) into a fresh register.
  Reg eval(const types::TypeExpr& expr);
  Program compile(const rule::TypingRule& rule) &&;

 private:
  const loader::TypeTrees& trees_;
  std::vector<Instr> instrs_;
  std::unordered_map<std::string, std::pair<size_t, size_t>> scopes_;
  Reg next_ = 0;
};

Program compile(const rule::TypingRule& rule, const loader::TypeTrees& trees);

}  // namespace tavrel::typing::ir
