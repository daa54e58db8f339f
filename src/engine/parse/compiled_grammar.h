// What the parser reads of a grammar and of its typing programs, resolved
// once: per nonterminal its alternatives, typing program, rule and
// transparent alternatives; per alternative its symbols (terminal id and
// literal text, nonterminal index, binding) and the obligations a new item
// of it starts with; the distinct terminals; the start symbol. Built once
// for a grammar and a runtime, read only, and shared by every parser of one
// synthesizer (its main parser and the ones trials run on).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/grammar/production.h"
#include "engine/grammar/spg.h"
#include "regex/regex.h"
#include "semantics/obligation.h"
#include "semantics/runtime.h"
#include "typing/ir.h"

namespace tavrel::engine::parse {

class CompiledGrammar {
 public:
  // What the parser needs of one symbol of an alternative.
  struct Symbol {
    bool terminal = false;
    bool bound = false;                  // carries a binding
    size_t terminal_id = 0;              // terminal: dense id of its expression
    std::optional<std::string> literal;  // terminal: its text, when it is a literal
    std::optional<size_t> nt_index;      // nonterminal: its index, if any
  };
  // One alternative: its production's symbols and what the parser needs of
  // each, side by side.
  struct Alternative {
    const grammar::Symbol* rhs = nullptr;
    const Symbol* syms = nullptr;
    size_t size = 0;
  };

  // Resolves `grammar` (taken over) against the programs of `runtime`.
  CompiledGrammar(grammar::SPG grammar, const semantics::runtime::TypingRuntime& runtime);
  CompiledGrammar(const CompiledGrammar&) = delete;
  CompiledGrammar& operator=(const CompiledGrammar&) = delete;

  const grammar::SPG& grammar() const { return grammar_; }

  // Null for a nonterminal or alternative the grammar does not have.
  const Alternative* alternative(size_t nt, size_t alt) const {
    if (nt + 1 >= first_.size()) return nullptr;
    const size_t i = first_[nt] + alt;
    return i < first_[nt + 1] ? &alts_[i] : nullptr;
  }
  const grammar::Production* production(size_t nt, size_t alt) const { return grammar_.prod_ref(nt, alt); }
  // The number of alternatives of `nt` (0 for none or an unknown index).
  size_t alternative_count(size_t nt) const { return nt + 1 < first_.size() ? first_[nt + 1] - first_[nt] : 0; }
  const Symbol* symbol(size_t nt, size_t alt, size_t dot) const {
    const Alternative* a = alternative(nt, alt);
    return a && dot < a->size ? &a->syms[dot] : nullptr;
  }
  // The program of the rule bound to `nt`, or null.
  const typing::ir::Program* program(size_t nt) const { return nt < nts_.size() ? nts_[nt].program : nullptr; }
  bool has_rule(size_t nt) const { return nt < nts_.size() && nts_[nt].has_rule; }
  bool transparent(size_t nt, size_t alt) const {
    const size_t i = nt + 1 < first_.size() ? first_[nt] + alt : alts_.size();
    return i < alts_.size() && nt + 1 < first_.size() && i < first_[nt + 1] && transparent_[i];
  }
  // The obligations of a new item of (nt, alt) under its own rule.
  const semantics::obligation::Obligations& obligations(size_t nt, size_t alt) const;

  // Whether the grammar has typing programs: then items keep typing states.
  bool typed() const { return typed_; }
  // The index of the start nonterminal (the first entry named as it).
  std::optional<size_t> start() const { return start_; }
  // The distinct terminal expressions, by id.
  const std::vector<regex::Regex>& terminals() const { return terminals_; }
  // Why items cannot address this grammar (an alternative count or length
  // past 16 bits), or none.
  const std::optional<std::string>& too_large() const { return too_large_; }

 private:
  struct Nonterminal {
    const typing::ir::Program* program = nullptr;
    bool has_rule = false;
  };
  grammar::SPG grammar_;
  // Keeps the programs `nts_` points into.
  std::shared_ptr<const semantics::runtime::Programs> programs_;
  std::vector<Nonterminal> nts_;
  std::vector<size_t> first_;  // per nt, its first entry in alts_; one more at the end
  std::vector<Alternative> alts_;
  std::vector<std::vector<Symbol>> syms_;                        // per entry of alts_
  std::vector<uint8_t> transparent_;                             // per entry of alts_
  std::vector<semantics::obligation::Obligations> obligations_;  // per entry of alts_
  std::vector<regex::Regex> terminals_;
  std::optional<size_t> start_;
  bool typed_ = false;
  std::optional<std::string> too_large_;
};

}  // namespace tavrel::engine::parse
