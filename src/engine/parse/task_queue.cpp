// The task queue's ring.
#include "engine/parse/task_queue.h"

#include <utility>

namespace tavrel::engine::parse::parser {

void TaskQueue::grow() {
  std::vector<Task> next(ring_.empty() ? 64 : ring_.size() * 2);
  for (size_t i = 0; i < count_; ++i) next[i] = std::move(ring_[(first_ + i) & (ring_.size() - 1)]);
  ring_ = std::move(next);
  first_ = 0;
}

void TaskQueue::clear() {
  // Tasks left queued (a parse that stopped at a bound) give back what
  // their items hold.
  for (; count_ != 0; --count_) {
    ring_[first_] = Task{};
    first_ = (first_ + 1) & (ring_.size() - 1);
  }
  first_ = 0;
  peak_ = 0;
}

}  // namespace tavrel::engine::parse::parser
