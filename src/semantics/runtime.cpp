// The typing runtime: building the shared stores, interning into them and looking up programs.
#include "semantics/runtime.h"

#include <utility>

#include "typing/loader.h"

namespace tavrel::semantics::runtime {

// The evidence store starts from none() and empty_type(); the other stores start empty. The body
// reads g for the type trees, the normalizer and the programs before moving it into `grammar`.
TypingRuntime::TypingRuntime(engine::grammar::SPG g)
    : evidence(std::make_shared<evidence::EvidenceStore>(evidence::EvidenceStore::none(),
                                                         evidence::EvidenceStore::empty_type())),
      contexts(std::make_shared<ContextInterner>()),
      transitions(std::make_shared<TransitionInterner>()),
      ledger(std::make_shared<Ledger>()) {
  const typing::loader::TypeTrees trees = typing::loader::type_trees(g);
  normalizer = std::make_shared<const typing::normalize::Normalizer>(typing::normalize::normalizer_from_grammar(g));
  auto progs = std::make_shared<Programs>();
  // One compiled program per rule, keyed by the rule's name, which program_for_prod later reaches
  // through nt_rules.
  for (const auto& [name, rule] : g.rules) progs->emplace(name, typing::ir::compile(rule, trees));
  programs = std::move(progs);
  // Moved only after every use of g above; moving it earlier would leave them reading a moved-from
  // grammar.
  grammar = std::move(g);
  // The empty context is interned up front, before any parse interns others.
  contexts->intern(typing::context::Context());
}

std::optional<typing::term::Term> TypingRuntime::evidence_of(size_t id) const {
  if (const auto* e = evidence->at(id)) return e->ty;
  return std::nullopt;
}

size_t TypingRuntime::intern_effect(typing::context::ContextTransition t) { return transitions->intern(std::move(t)); }
size_t TypingRuntime::intern_context(typing::context::Context c) { return contexts->intern(std::move(c)); }
size_t TypingRuntime::intern_evidence(typing::term::Evidence e) { return evidence->intern(std::move(e)); }

const typing::ir::Program* TypingRuntime::program_for_prod(size_t nt) const {
  // Maps a nonterminal index to its name, the name to its rule through nt_rules, and the rule to
  // its compiled program; a bad index, no bindings, or a missing link at any step gives null.
  if (nt >= grammar.nonterminals.size() || grammar.nt_rules.empty()) return nullptr;
  auto rule = grammar.nt_rules.find(grammar.nonterminals[nt]);
  if (rule == grammar.nt_rules.end()) return nullptr;
  auto it = programs->find(rule->second);
  return it == programs->end() ? nullptr : &it->second;
}

}  // namespace tavrel::semantics::runtime
