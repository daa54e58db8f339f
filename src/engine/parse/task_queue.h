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
//
// bytes() counts what a growing array read from a moving head would take,
// whose consumed front is dropped once it is at least half the array: the
// bound that parser::Limits puts on a parse, unchanged by the layout.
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
    ++head_;
    if (head_ == array_ || (head_ >= 1024 && head_ * 2 >= array_)) drop_front();
  }
  void clear();
  // The longest the array grew in this parse, in bytes (the room kept
  // from earlier parses is not counted).
  size_t bytes() const { return std::max(peak_, array_) * sizeof(Task); }

 private:
  Task& push() {
    if (count_ == ring_.size()) grow();
    Task& t = ring_[(first_ + count_) & (ring_.size() - 1)];
    ++count_;
    ++array_;
    return t;
  }
  void grow();
  // The array's consumed front dropped: only the counts change.
  void drop_front() {
    peak_ = std::max(peak_, array_);
    array_ -= head_;
    head_ = 0;
  }

  std::vector<Task> ring_;  // a power of two, or empty
  size_t first_ = 0;        // the slot of the front task
  size_t count_ = 0;        // tasks queued
  // The array bytes() counts: its length and its consumed front.
  size_t array_ = 0;
  size_t head_ = 0;
  size_t peak_ = 0;
};

}  // namespace tavrel::engine::parse::parser
