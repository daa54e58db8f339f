// Finishing runs remembered within one parse. A run reads its program, the
// start context id, the node status, the evidence of the item's node
// children (whose equations it imports), the rule instance it names its
// variables by when the item has one, and, of each obligation, the name,
// the evidence id, whether and how it is resolved and (for programs that
// look at token text) the texts it reads; equal inputs give an equal
// verdict whenever the verdict does not depend on the run's own id
// (Verdict::reusable). A long
// list finishes the same rule over the same evidence many times: the
// parser keeps what each such run led to, so that it runs once.
//
// The trials of a mask are parses that each start from the same stores
// and give back what they interned. An outcome remembered in one trial
// holds in a later one when every id its key names at or above the
// stores' sizes at a trial's start (ids a trial may have given to other
// values) names an equal value in the later trial; its interned values
// are then interned again, as the run it stands for would intern them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/grammar/tokenizer.h"
#include "engine/parse/node_values.h"
#include "semantics/obligation.h"
#include "semantics/runtime.h"
#include "typing/context.h"
#include "typing/evidence.h"
#include "typing/ir.h"

namespace tavrel::semantics::verdict {

// What the parser made of one finishing run: the verdict's kind, the ids
// it interned (none where that outcome interns nothing), and the rule
// instances it drew (a run that reuses the outcome stands for as many).
struct Outcome {
  uint8_t kind = 0;  // typing::domain::Verdict::Kind
  std::optional<size_t> evidence;
  std::optional<size_t> effect;
  uint64_t rule_instances = 0;
};

class VerdictCache {
 public:
  // The stores' sizes at the start of a trial.
  struct Sizes {
    size_t evidence = 0;
    size_t contexts = 0;
    size_t transitions = 0;
    bool operator==(const Sizes&) const = default;
  };
  static Sizes sizes_of(const runtime::TypingRuntime& rt) {
    return Sizes{rt.evidence->size(), rt.contexts->size(), rt.transitions->size()};
  }

  // The outcome remembered for a run over these inputs, or null. Keeps the
  // inputs' key for a following `remember`. An outcome from an earlier
  // trial that holds in this one has its values interned again in `rt`
  // (the caller replays its rule instances).
  const Outcome* find(const typing::ir::Program& program, size_t ctx, engine::parse::arena::NodeStatus status,
                      const obligation::Obligations& obl, std::span<const size_t> child_evidence,
                      std::optional<uint64_t> rid, runtime::TypingRuntime& rt);
  // Remembers the outcome of the run last looked up, with the values of
  // the ids a later trial may reuse.
  void remember(Outcome outcome, const runtime::TypingRuntime& rt);
  // Starts a trial over stores of these sizes: outcomes remembered in
  // earlier trials stay when their trials started at the same sizes.
  void begin_trial(const Sizes& at_start);
  // Forgets every outcome: ids from the stores may since have been reused.
  void clear();
  size_t size() const { return outcomes_.size(); }

 private:
  struct Entry {
    Outcome outcome;
    uint64_t trial = 0;
    // The values that ids of the key at or above the trial's sizes named,
    // and those of the outcome's ids. An outcome any of whose ids named no
    // value is not remembered.
    std::optional<typing::context::Context> ctx;
    std::vector<std::pair<size_t, typing::term::Evidence>> evidence;
    std::optional<typing::term::Evidence> made;
    std::optional<typing::context::ContextTransition> effect;
  };
  // Whether `e`, remembered in an earlier trial, holds in this one.
  bool holds(const Entry& e, const runtime::TypingRuntime& rt) const;
  // A program's number in this cache, and the bindings whose token text it
  // reads (context lookups, membership, context extension, effect keys);
  // only those texts go into a key, as others may span most of the input.
  struct ProgramInfo {
    size_t id = 0;
    std::vector<std::string> text_names;
  };
  const ProgramInfo& program_info(const typing::ir::Program& program);

  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view k) const noexcept { return std::hash<std::string_view>{}(k); }
  };
  std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>> outcomes_;
  std::unordered_map<const typing::ir::Program*, ProgramInfo> programs_;
  std::string key_;
  // The ids of the key last built.
  size_t key_ctx_ = 0;
  std::vector<size_t> key_evidence_;
  // Set while the cache serves trials: their sizes at start, and which.
  std::optional<Sizes> trial_sizes_;
  uint64_t trial_ = 0;
};

}  // namespace tavrel::semantics::verdict
