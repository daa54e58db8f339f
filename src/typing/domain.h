// What compiled typing programs mean at a parse node: the operand
// operations (evaluating type expressions against an item's obligations,
// the token texts and the context), the finishing run that types a finished
// item, and the prediction run that computes a bound child's context.
// Also the two process-wide counters behind rule-instance ids and fresh
// variable names.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/error.h"
#include "engine/grammar/tokenizer.h"
#include "engine/parse/node_values.h"
#include "semantics/evidence.h"
#include "semantics/obligation.h"
#include "typing/context.h"
#include "typing/evidence.h"
#include "typing/ir.h"
#include "typing/normalize.h"
#include "typing/term.h"
#include "typing/types.h"
#include "typing/unify.h"

namespace tavrel::semantics {
class TextReads;
}  // namespace tavrel::semantics
namespace tavrel::semantics::runtime {
class TypingRuntime;
class Ledger;
}  // namespace tavrel::semantics::runtime

namespace tavrel::typing::domain {

// The two process-wide counters. Runs draw through their runtime's ledger
// (semantics/ledger.h), which counts its draws so that a trial can give
// them back.
namespace rid {
// Numbers program runs; starts at 1, one per finishing or prediction run.
extern std::atomic<uint64_t> NEXT;
uint64_t draw();
}  // namespace rid

namespace instantiate {
// Base of the fresh names of one inst(x) evaluation; starts at 0.
inline constexpr uint64_t kStep = uint64_t{1} << 20;
extern std::atomic<uint64_t> NEXT;
uint64_t draw();
}  // namespace instantiate

using Registers = std::vector<std::optional<term::Term>>;
using semantics::evidence::EvidenceStore;
using semantics::obligation::Obligations;
using Segments = std::vector<engine::grammar::Segment>;

// The outcome of a finishing run.
struct Verdict {
  enum class Kind : uint8_t { Rejected, Undetermined, Determined };
  Kind kind = Kind::Rejected;
  term::Evidence evidence;  // Undetermined and Determined
  // Determined only: the node's context transition, in instruction order.
  std::vector<std::pair<std::string, term::Term>> effects;
  // The same verdict for any run id: it names no variable of this run and
  // the run drew no fresh names, so a run over equal inputs may reuse it.
  bool reusable = false;
};

// What the operand operations read at one parse node during one run: the
// evidence of finished children, the item's obligations, the context in
// force, the token texts, and the run's id (the suffix of its variables).
// `guessed`, when given, asks for exact context lookups: a token that may
// still grow and names no entry yet finds nothing, and the flag is set
// (the lookup is left to a longer input). Without it such a token finds
// the first entry it begins, which is what a child's context is built on.
// inst(x) draws its fresh names through `ledger` (straight from the
// counter without one).
struct Operands {
  const EvidenceStore& store;
  const Obligations& obl;
  const context::Context& ctx;
  const Segments& segments;
  uint64_t rid;
  bool* guessed = nullptr;
  semantics::runtime::Ledger* ledger = nullptr;
  semantics::TextReads* reads = nullptr;  // see TypingRuntime::text_reads
};

// The evidence ids of an item's node children, in child order: their
// equations are what the item's runs import.
using EqSources = std::span<const size_t>;

// How the equations of an item's children merged into one substitution.
enum class MergeOutcome : uint8_t {
  Merged,
  FailedUnderRules,  // some equation failed under rewrite rules
  Failed,            // one failed without rules
};

struct TypingDomain {
  static std::optional<term::Term> eval(const types::TyExpr& ty, const Operands& at);
  static void eval_to_reg(Registers& regs, size_t dst, const types::TyExpr& ty, const Operands& at);
  static std::optional<term::Term> reg(const Registers& regs, size_t r);
  static std::optional<term::Term> resolve_ref(const EvidenceStore& store, const Obligations& obl,
                                               std::string_view name);
  static std::optional<term::Term> resolve_ctx(const Obligations& obl, const Segments& segments,
                                               const context::Context& ctx, std::string_view name,
                                               bool* guessed = nullptr, semantics::TextReads* reads = nullptr);
  static std::variant<std::pair<std::string, term::Term>, engine::error::UnresolvedKind> extend_inputs(
      const Obligations& obl, const Registers& regs, std::string_view name, size_t r, const Segments& segments,
      semantics::TextReads* reads = nullptr);
  // Imports the equations of every node child (`eqs`), in order.
  static MergeOutcome merge_eqs(const normalize::Normalizer& rules, const EvidenceStore& store, EqSources eqs,
                                term::Substitution& s);

  // The whole program over a finished item (obligations, its node
  // children's evidence, context id, node status). The run names its
  // variables with `rid` when the item has a rule instance already, else
  // with a fresh one. Rejected when the context id is unknown.
  static Verdict finish(const ir::Program& program, const semantics::runtime::TypingRuntime& rt, const Obligations& obl,
                        EqSources eqs, size_t ctx_id, engine::parse::arena::NodeStatus status,
                        std::optional<uint64_t> rid = std::nullopt);
  // The context under which the child bound to `binding` is parsed: the
  // program up to the end of that binding's scope range, its variables
  // named with `rid` (the item's rule instance). Rejected when the context
  // id is unknown; the item's context when the binding has no scope.
  // `names_own` is set when the setting hands the child a variable of `rid`.
  static std::variant<context::Context, engine::error::TransitionError> predict(
      const ir::Program& program, const semantics::runtime::TypingRuntime& rt, const Obligations& obl, EqSources eqs,
      size_t ctx_id, std::string_view binding, uint64_t rid, bool* names_own = nullptr);
};

}  // namespace tavrel::typing::domain
