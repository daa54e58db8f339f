// The ledger of a runtime's draws and its marks.
#include "semantics/ledger.h"

#include <atomic>

#include "semantics/runtime.h"
#include "typing/domain.h"

namespace tavrel::semantics::runtime {

namespace {

// Back to `before` when the counter moved by exactly this ledger's draws
// since the mark: then nothing else drew in between. Draws given back leave
// the tally, so that an enclosing mark counts only those that stay.
void return_to(std::atomic<uint64_t>& counter, uint64_t before, uint64_t& tally, uint64_t tally_at_mark,
               uint64_t step) {
  const uint64_t own_draws = tally - tally_at_mark;
  uint64_t expected = before + own_draws * step;
  if (own_draws != 0 && counter.compare_exchange_strong(expected, before, std::memory_order_relaxed))
    tally = tally_at_mark;
}

}  // namespace

uint64_t Ledger::draw_rule_instance() {
  ++rid_drawn_;
  return typing::domain::rid::draw();
}

uint64_t Ledger::draw_instantiation() {
  ++inst_drawn_;
  return typing::domain::instantiate::draw();
}

void Ledger::replay_rule_instances(uint64_t runs) {
  if (runs == 0) return;
  rid_drawn_ += runs;
  typing::domain::rid::NEXT.fetch_add(runs, std::memory_order_relaxed);
}

void Ledger::replay_instantiations(uint64_t draws) {
  if (draws == 0) return;
  inst_drawn_ += draws;
  typing::domain::instantiate::NEXT.fetch_add(draws * typing::domain::instantiate::kStep, std::memory_order_relaxed);
}

Ledger::Mark Ledger::mark(const TypingRuntime& rt) const {
  return Mark{rt.evidence->size(),
              rt.contexts->size(),
              rt.transitions->size(),
              typing::domain::rid::NEXT.load(std::memory_order_relaxed),
              rid_drawn_,
              typing::domain::instantiate::NEXT.load(std::memory_order_relaxed),
              inst_drawn_};
}

void Ledger::restore(const TypingRuntime& rt, const Mark& m) {
  rt.evidence->truncate(m.evidence);
  rt.contexts->truncate(m.contexts);
  rt.transitions->truncate(m.transitions);
  return_to(typing::domain::rid::NEXT, m.rid_next, rid_drawn_, m.rid_drawn, 1);
  return_to(typing::domain::instantiate::NEXT, m.inst_next, inst_drawn_, m.inst_drawn,
            typing::domain::instantiate::kStep);
}

LedgerScope::LedgerScope(const TypingRuntime& rt) : rt_(rt), mark_(rt.ledger->mark(rt)) {}

void LedgerScope::restore() {
  rt_.ledger->restore(rt_, mark_);
  mark_ = rt_.ledger->mark(rt_);
}

}  // namespace tavrel::semantics::runtime
