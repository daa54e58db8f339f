// Store checkpoints: recording the store sizes and counters, and dropping what was interned since.
#include "semantics/checkpoint.h"

namespace tavrel::semantics::runtime {

StoreCheckpoint::StoreCheckpoint(const TypingRuntime& rt)
    : evidence_(rt.evidence),
      contexts_(rt.contexts),
      transitions_(rt.transitions),
      evidence_size_(evidence_->size()),
      contexts_size_(contexts_->size()),
      transitions_size_(transitions_->size()) {}

void StoreCheckpoint::restore() {
  evidence_->truncate(evidence_size_);
  contexts_->truncate(contexts_size_);
  transitions_->truncate(transitions_size_);
  counters_.give_back();
  counters_ = typing::domain::CounterMark();
}

}  // namespace tavrel::semantics::runtime
