// Compiling typing rules to instruction programs, and their listings.
#include "typing/ir.h"

namespace tavrel::typing::ir {

namespace {

// Lets std::visit take one lambda per instruction kind; the deduction guide below builds it from
// the lambdas' types.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// Register 3 prints as "r3".
std::string reg(Reg r) { return "r" + std::to_string(r); }

}  // namespace

std::string to_string(const Instr& instr) {
  return std::visit(Overload{
                        [](const Load& i) { return reg(i.dst) + " = " + i.ty.to_string(); },
                        [](const Ascribe& i) { return "ascribe " + i.term + " : " + reg(i.reg); },
                        [](const Equate& i) { return "equate " + reg(i.a) + " = " + reg(i.b); },
                        [](const Member& i) { return "member " + i.name; },
                        [](const PushScope&) { return std::string("push_scope"); },
                        [](const PopScope&) { return std::string("pop_scope"); },
                        [](const Extend& i) { return "extend " + i.name + " := " + reg(i.reg); },
                        [](const Emit& i) { return "emit " + reg(i.reg); },
                        [](const Effect& i) { return "effect " + i.name + " := " + reg(i.reg); },
                    },
                    instr);
}

// Lines start two spaces in; a PopScope steps out before it prints and a PushScope steps in after,
// so push_scope at 2 spaces gives extend at 4 and pop_scope back at 2. The level > 0 guard keeps
// an unmatched pop from wrapping the unsigned count.
std::string Program::to_string() const {
  std::string out = name + ":\n";
  size_t level = 1;
  for (const Instr& instr : instrs) {
    if (std::holds_alternative<PopScope>(instr) && level > 0) --level;
    out.append(2 * level, ' ');
    out += ir::to_string(instr);
    out += '\n';
    if (std::holds_alternative<PushScope>(instr)) ++level;
  }
  return out;
}

// Every call takes a new register, even for an expression loaded before; an expression with no
// tree loads top.
Reg Compiler::eval(const types::TypeExpr& expr) {
  auto it = trees_.find(expr);
  Reg r = next_++;
  instrs_.push_back(Load{it == trees_.end() ? types::TyExpr::top() : it->second, r});
  return r;
}

// Consumes the compiler: instrs_ and scopes_ are moved into the program, so each rule needs a new
// Compiler.
Program Compiler::compile(const rule::TypingRule& rule) && {
  for (const rule::Premise& p : rule.premises) {
    bool scoped = !p.setting.empty();
    if (scoped) instrs_.push_back(PushScope{});
    // start is taken after the PushScope, so the range covers only the setting's Load/Extend
    // pairs: two binders in the first premise give [1,5), and an empty setting gives an empty
    // range.
    size_t start = instrs_.size();
    for (const auto& [binder, ty] : p.setting) {
      Reg r = eval(ty);
      instrs_.push_back(Extend{binder, r});
    }
    std::pair<size_t, size_t> range{start, instrs_.size()};
    if (const auto* a = std::get_if<rule::Ascription>(&p.judgment)) {
      Reg r = eval(a->ty);
      // A later premise with the same term replaces the earlier range; Equality premises record
      // none.
      scopes_.insert_or_assign(a->term, range);
      instrs_.push_back(Ascribe{a->term, r});
    } else if (const auto* m = std::get_if<rule::Membership>(&p.judgment)) {
      instrs_.push_back(Member{m->name});
      scopes_.insert_or_assign(m->name, range);
    } else {
      const auto& e = std::get<rule::Equality>(p.judgment);
      Reg lhs = eval(e.lhs);
      Reg rhs = eval(e.rhs);
      instrs_.push_back(Equate{lhs, rhs});
    }
    if (scoped) instrs_.push_back(PopScope{});
  }
  // The conclusion's extensions come after all premises as Effects, and the Emit of the conclusion
  // type is always the last instruction.
  for (const auto& [binder, ty] : rule.conclusion.extensions) {
    Reg r = eval(ty);
    instrs_.push_back(Effect{binder, r});
  }
  Reg r = eval(rule.conclusion.ty);
  instrs_.push_back(Emit{r});
  return Program{rule.name, std::move(instrs_), std::move(scopes_)};
}

// A new Compiler per call, so register numbers start at r0 for each rule.
Program compile(const rule::TypingRule& rule, const loader::TypeTrees& trees) { return Compiler(trees).compile(rule); }

}  // namespace tavrel::typing::ir
