// The typing runtime a parser consults: a grammar copy, the token segments
// of the current parse, and five stores shared by every clone (compiled
// programs, the normalizer, evidence, contexts, context transitions), with
// the ledger of the fresh names its runs draw. Ids handed out through one
// clone mean the same value through all of them.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/grammar/spg.h"
#include "engine/grammar/tokenizer.h"
#include "semantics/evidence.h"
#include "semantics/interner.h"
#include "semantics/ledger.h"
#include "typing/context.h"
#include "typing/evidence.h"
#include "typing/ir.h"
#include "typing/normalize.h"
#include "typing/term.h"

namespace tavrel::semantics {
class TextReads;
}  // namespace tavrel::semantics

namespace tavrel::semantics::runtime {

using ContextInterner = Interner<typing::context::Context, typing::context::ContextHash>;
using TransitionInterner = Interner<typing::context::ContextTransition, typing::context::ContextTransitionHash>;
using Programs = std::unordered_map<std::string, typing::ir::Program>;

class TypingRuntime {
 public:
  // Builds every store from the grammar; cannot fail. The copy (clone)
  // shares the five stores and copies the grammar and segments.
  explicit TypingRuntime(engine::grammar::SPG grammar);
  static TypingRuntime new_(engine::grammar::SPG grammar) { return TypingRuntime(std::move(grammar)); }

  engine::grammar::SPG grammar;
  std::vector<engine::grammar::Segment> segments;
  std::shared_ptr<const Programs> programs;
  std::shared_ptr<const typing::normalize::Normalizer> normalizer;
  std::shared_ptr<evidence::EvidenceStore> evidence;
  std::shared_ptr<ContextInterner> contexts;
  std::shared_ptr<TransitionInterner> transitions;
  std::shared_ptr<Ledger> ledger;
  // While a mask's trial runs, the reads of its last segment's text are
  // logged here (not owned; null otherwise).
  TextReads* text_reads = nullptr;

  // The type of that evidence, or none for an id with no entry.
  std::optional<typing::term::Term> evidence_of(size_t id) const;
  size_t intern_effect(typing::context::ContextTransition t);
  size_t intern_context(typing::context::Context c);
  size_t intern_evidence(typing::term::Evidence e);
  // The program of the rule bound to nonterminal `nt`, or null.
  const typing::ir::Program* program_for_prod(size_t nt) const;
};

}  // namespace tavrel::semantics::runtime
