// The fresh names a runtime's typing runs draw, and the undoing of what a
// trial adds to the state the runtime shares. Rule-instance ids and
// instantiation bases come from the two process-wide counters of the typing
// domain; a ledger counts the draws made through it, so that `restore`
// gives the counters back exactly when nothing else drew since the mark,
// and it truncates the shared stores to the mark. One ledger serves a
// runtime and every clone of it, like the stores.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrel::semantics::runtime {

class TypingRuntime;

class Ledger {
 public:
  uint64_t draw_rule_instance();
  uint64_t draw_instantiation();
  // Stands for the rule-instance draws of `runs` finishing runs that are
  // not made again (verdicts remembered from equal runs): the counter
  // moves as theirs would have.
  void replay_rule_instances(uint64_t runs);
  // The same for `draws` instantiation bases.
  void replay_instantiations(uint64_t draws);
  // Instantiation bases drawn through this ledger so far.
  uint64_t instantiations_drawn() const { return inst_drawn_; }

  // Where the stores and the counters stood.
  struct Mark {
    size_t evidence = 0, contexts = 0, transitions = 0;
    uint64_t rid_next = 0, rid_drawn = 0, inst_next = 0, inst_drawn = 0;
    bool operator==(const Mark&) const = default;
  };
  Mark mark(const TypingRuntime& rt) const;
  // Back to `m`: what the stores took since is dropped (nothing may still
  // hold those ids), and each counter is given back when it moved by this
  // ledger's draws alone since the mark.
  void restore(const TypingRuntime& rt, const Mark& m);

 private:
  uint64_t rid_drawn_ = 0;
  uint64_t inst_drawn_ = 0;
};

// A mark restored when the value goes, or on demand (then it holds again
// for another round).
class LedgerScope {
 public:
  explicit LedgerScope(const TypingRuntime& rt);
  ~LedgerScope() { restore(); }
  LedgerScope(const LedgerScope&) = delete;
  LedgerScope& operator=(const LedgerScope&) = delete;
  void restore();

 private:
  const TypingRuntime& rt_;
  Ledger::Mark mark_;
};

}  // namespace tavrel::semantics::runtime
