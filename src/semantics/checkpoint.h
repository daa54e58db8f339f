// A checkpoint of everything a parse adds to the typing state it shares with
// others: the sizes of the evidence, context and transition stores and the
// two fresh-name counters. Restoring it drops what was interned since and
// gives the counters back, so a trial parse run in between leaves later
// results (ids, types, tree text) exactly as if it had never run.
#pragma once

#include <cstddef>
#include <memory>

#include "semantics/runtime.h"
#include "typing/domain.h"

namespace tavrel::semantics::runtime {

class StoreCheckpoint {
 public:
  // Marks the stores `rt` shares.
  explicit StoreCheckpoint(const TypingRuntime& rt);
  // Restores; nothing may still hold an id or pointer handed out since.
  ~StoreCheckpoint() { restore(); }
  StoreCheckpoint(const StoreCheckpoint&) = delete;
  StoreCheckpoint& operator=(const StoreCheckpoint&) = delete;

  // Back to the marked state; the checkpoint stays valid for another round.
  void restore();

 private:
  std::shared_ptr<evidence::EvidenceStore> evidence_;
  std::shared_ptr<ContextInterner> contexts_;
  std::shared_ptr<TransitionInterner> transitions_;
  size_t evidence_size_, contexts_size_, transitions_size_;
  typing::domain::CounterMark counters_;
};

}  // namespace tavrel::semantics::runtime
