// The tasks of a parse and the FIFO queue that holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/parse/chart_item.h"

namespace tavrel::engine::parse::parser {

// A Process task carries its item; a Complete task the finished item's
// nt, extent and start context (in the item's fields) and its node.
struct Task {
  enum class Kind : uint8_t { Process, Complete };
  Item item;
  uint32_t node = 0;
  Kind kind = Kind::Process;
};

// The FIFO task queue: a ring of slots (a power of two) that doubles when
// full, so tasks are neither moved while queued nor allocated one by one.
// Every slot outside the queued run holds an empty task. Cleared, it keeps
// its room for the next parse.
class TaskQueue {
 public:
  // A new Process task at the back, its item to be filled in.
  Item& push_process() { return push().item; }
  void push_complete(uint32_t nt, uint32_t start, uint32_t end, uint32_t node, uint32_t start_ctx) {
    Task& t = push();
    t.kind = Task::Kind::Complete;
    t.item.nt = nt;
    t.item.start = start;
    t.item.end = end;
    t.item.start_ctx = start_ctx;
    t.node = node;
  }
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  Task& front() { return ring_[first_]; }
  void pop_front() {
    // Emptied now, while the task loop has it in cache, the slot takes a
    // later push without being read again.
    Task& t = ring_[first_];
    std::destroy_at(&t);
    std::construct_at(&t);
    first_ = (first_ + 1) & (ring_.size() - 1);
    --count_;
  }
  void clear();
  // The cost against a parse's byte bound: a slot for each task of the
  // most queued at once in this parse (the ring, a power of two, has up to
  // twice as many; the room an earlier parse left is not counted).
  size_t bytes() const { return peak_ * sizeof(Task); }

 private:
  Task& push() {
    if (count_ == ring_.size()) grow();
    Task& t = ring_[(first_ + count_) & (ring_.size() - 1)];
    ++count_;
    peak_ = std::max(peak_, count_);
    return t;
  }
  void grow();

  std::vector<Task> ring_;  // a power of two, or empty
  size_t first_ = 0;        // the slot of the front task
  size_t count_ = 0;        // tasks queued
  size_t peak_ = 0;         // the most queued at once in this parse
};

}  // namespace tavrel::engine::parse::parser
