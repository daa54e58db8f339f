// The text of a token span and a node's binding records.
#include "engine/parse/node_values.h"

#include <cstdint>
#include <new>
#include <stdexcept>

namespace tavrel::engine::parse::arena {

std::optional<std::string> Lexeme::value(const std::vector<grammar::Segment>& segments) const {
  if (end > segments.size()) return std::nullopt;
  std::string out;
  for (uint32_t i = start; i < end; ++i) {
    if (i > start) out += ' ';
    out += segments[i].text;
  }
  return out;
}

namespace {

// A block with room for `capacity` entries and none yet.
template <class Block>
Block* new_block(size_t capacity) {
  if (capacity > UINT32_MAX) throw std::length_error("too many bindings on one node");
  void* raw = ::operator new(sizeof(Block) + capacity * sizeof(BindingList::Entry));
  auto* b = new (raw) Block;
  b->capacity = static_cast<uint32_t>(capacity);
  return b;
}

}  // namespace

BindingList::BindingList(const BindingList& o) {
  if (o.empty()) return;
  BindingList copy;  // frees what it holds should a copy throw
  copy.reserve(o.size());
  for (const Entry& e : o) copy.emplace_back(e.first, e.second);
  block_ = std::exchange(copy.block_, nullptr);
}

BindingList& BindingList::operator=(const BindingList& o) {
  if (this != &o) *this = BindingList(o);
  return *this;
}

void BindingList::release() noexcept {
  if (!block_) return;
  for (Entry* e = begin(); e != end(); ++e) e->~Entry();
  block_->~Block();
  ::operator delete(block_);
  block_ = nullptr;
}

void BindingList::reserve(size_t n) {
  if (n <= (block_ ? block_->capacity : 0)) return;
  Block* grown = new_block<Block>(n);
  for (Entry* e = begin(); e != end(); ++e) {
    new (grown->entries() + grown->size) Entry(std::move(*e));
    ++grown->size;
  }
  release();
  block_ = grown;
}

void BindingList::emplace_back(std::string name, BindingStatus status) {
  const size_t n = size();
  if (!block_ || n == block_->capacity) reserve(n < 2 ? 2 : 2 * n);
  new (block_->entries() + n) Entry(std::move(name), status);
  ++block_->size;
}

void ArenaNode::set_binding(std::string name, BindingStatus value) {
  for (auto& [k, v] : bindings) {
    if (k == name) {
      v = value;
      return;
    }
  }
  bindings.emplace_back(std::move(name), value);
}

const BindingStatus* ArenaNode::binding(std::string_view name) const {
  for (const auto& [k, v] : bindings)
    if (k == name) return &v;
  return nullptr;
}

}  // namespace tavrel::engine::parse::arena
