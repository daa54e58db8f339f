// Typed prediction: the child's context (the parent's program run up to the
// child's binding), the waiter, late completion, and the seeding of the
// child's alternatives.
#include <algorithm>
#include <variant>

#include "engine/debug.h"
#include "engine/parse/parser.h"
#include "typing/domain.h"

namespace tavrel::engine::parse {

using parser::ContextId;
using parser::Item;

namespace {

void trace_descend(const error::TransitionError& e) {
  using debug::DebugLevel;
  if (debug::is_debug_enabled(DebugLevel::TRACE, "fusion_parser"))
    debug::write_trace("fusion_parser", "descend: " + e.to_string());
}

}  // namespace

void TypedParser::predict(const Item& item, size_t child_nt, const grammar::Symbol& sym) {
  const size_t p = item.end;
  const ContextId c = item.ctx;

  // Step 1: the child context. `waiting` is the item as it waits for the
  // child: with its rule instance, once a run drew one for it.
  ContextId child_ctx = c;
  const Item* waiting = &item;
  Item pinned;
  if (const typing::ir::Program* program = compiled_->program(item.nt)) {
    if (!runtime_.contexts->at(c)) {
      trace_descend(error::TransitionError::rejected());
      return;
    }
    std::optional<std::pair<size_t, size_t>> scope;
    if (sym.binding && !program->scopes.empty()) {
      auto it = program->scopes.find(*sym.binding);
      if (it != program->scopes.end()) scope = it->second;
    }
    // A premise without a setting leaves the context as it is.
    const size_t n = program->instrs.size();
    if (scope && std::min(scope->first, n) < std::min(scope->second, n)) {
      const std::optional<uint64_t> instance = item.obligations.rid();
      const uint64_t id = instance ? *instance : runtime_.ledger->draw_rule_instance();
      child_evidence(item, eq_sources_);
      bool names_own = false;
      auto run = typing::domain::TypingDomain::predict(*program, runtime_, item.obligations, eq_sources_, c,
                                                       *sym.binding, id, &names_own);
      if (auto* err = std::get_if<error::TransitionError>(&run)) {
        trace_descend(*err);
        return;
      }
      child_ctx = runtime_.contexts->intern(std::get<typing::context::Context>(std::move(run)));
      if (names_own && !instance) {
        // The child's context names variables of this run: the item's
        // later runs must name the same ones.
        pinned = item;
        pinned.obligations.set_rid(id);
        waiting = &pinned;
      }
    }
  }

  // Step 2: the waiter.
  tables_.waiters.add(child_nt, p, *waiting, parser::item_ctx(child_ctx));

  // Step 3: completions of the child from p under this context that were
  // handled before this prediction. Resuming queues tasks only, so the
  // lists do not change while we walk them.
  if (const auto ends = tables_.completed.group(child_nt, p, child_ctx)) {
    for (size_t i = 0; i < ends->size(); ++i) {
      const parser::Completions::Entry& entry = (*ends)[i];
      bool over = false;
      tables_.completed.for_each_node(entry, [&](size_t node) {
        // Past the bound the task loop fails the parse at its next task.
        if (over || (over = charge())) return;
        resume_queued(*waiting, node);
      });
      if (over) return;
    }
  }

  // Step 4: seed every alternative of the child, in order. Each reading
  // of the child is typed by its own rule, so none is left out for the
  // parent's sake.
  const size_t count = compiled_->alternative_count(child_nt);
  for (size_t a = 0; a < count; ++a) seed_one(child_nt, a, p, child_ctx);
}

}  // namespace tavrel::engine::parse
