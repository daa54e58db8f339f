// The append-only interner behind the typing stores: values get dense ids
// 0, 1, 2, ... in the order they are first interned; equal values share an
// id. Entries never move, so a pointer from `at` stays valid until the
// entry is dropped, and only `truncate` drops entries: the newest ones, back
// to an earlier size, so that a trial parse leaves the store as it was.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tavrel::semantics::runtime {

template <class T, class Hash>
class Interner {
 public:
  Interner() = default;
  Interner(const Interner&) = delete;
  Interner& operator=(const Interner&) = delete;
  // Newest first, as truncate drops them: a value's parts that older
  // entries share are then freed with those entries, one node at a time.
  ~Interner() {
    while (!items_.empty()) items_.pop_back();
  }

  // The id of `value`, assigning the next one when it is new.
  size_t intern(T value) {
    Guard g(busy_);
    const size_t h = Hash{}(value);
    if (auto id = find(value, h)) return *id;
    const size_t id = items_.size();
    if (id + 1 > kIdMask) throw std::length_error("interner full");
    if ((id + 1) * 4 > slots_.size() * 3) grow();
    items_.push_back(std::move(value));
    hashes_.push_back(h);
    slots_[free_slot(h)] = slot_of(id, h);
    return id;
  }
  // The id of `value` when it was interned.
  std::optional<size_t> find(const T& value) const { return find(value, Hash{}(value)); }
  // The value with that id, or null.
  const T* at(size_t id) const { return id < items_.size() ? &items_[id] : nullptr; }
  std::optional<T> get(size_t id) const {
    if (const T* v = at(id)) return *v;
    return std::nullopt;
  }
  size_t size() const { return items_.size(); }
  // How many truncations dropped entries: while it stays the same, every id
  // handed out still names the value it named.
  size_t truncations() const { return truncations_; }

  // Drops every entry with an id of `size` or more, newest first: the store
  // is then exactly as it was when it last had that size. Ids and pointers
  // handed out for the dropped entries become invalid.
  void truncate(size_t size) {
    Guard g(busy_);
    if (items_.size() > size) ++truncations_;
    while (items_.size() > size) {
      // The table holds exactly what inserting ids 0, 1, ... in order into
      // it gives, so the newest entry ends a probe run that no older entry
      // passes through: clearing its slot is a complete removal.
      const size_t id = items_.size() - 1;
      size_t i = home(hashes_[id]);
      while ((slots_[i] & kIdMask) != id + 1) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = 0;
      items_.pop_back();
      hashes_.pop_back();
    }
  }

 private:
  // Interning never calls back into the store; a nested write would be a
  // broken invariant, caught here.
  struct Guard {
    explicit Guard(bool& b) : flag(b) {
      if (flag) throw std::logic_error("Already mutably borrowed");
      flag = true;
    }
    ~Guard() { flag = false; }
    bool& flag;
  };
  std::optional<size_t> find(const T& value, size_t h) const {
    if (slots_.empty()) return std::nullopt;
    const uint64_t tag = tag_of(h);
    for (size_t i = home(h);; i = (i + 1) & (slots_.size() - 1)) {
      const uint64_t s = slots_[i];
      if (s == 0) return std::nullopt;
      if ((s & ~kIdMask) != tag) continue;
      const size_t id = static_cast<size_t>(s & kIdMask) - 1;
      if (hashes_[id] == h && items_[id] == value) return id;
    }
  }
  // A slot holds 1 + id in its low bits and some bits of the value's hash
  // above them, so a probe passes other values without reading their
  // entries (in a new store, most probes end on an empty slot).
  static constexpr uint64_t kIdMask = (uint64_t{1} << 40) - 1;
  static uint64_t tag_of(size_t h) { return uint64_t{h} << 40; }
  static uint64_t slot_of(size_t id, size_t h) { return tag_of(h) | (id + 1); }
  size_t home(size_t h) const { return static_cast<size_t>((uint64_t{h} * 0x9e3779b97f4a7c15ull) >> shift_); }
  size_t free_slot(size_t h) const {
    size_t i = home(h);
    while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
    return i;
  }
  // Doubles the table and puts the ids back in order (see truncate).
  void grow() {
    const size_t cap = slots_.empty() ? 16 : slots_.size() * 2;
    slots_.assign(cap, 0);
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(cap));
    for (size_t id = 0; id < items_.size(); ++id) slots_[free_slot(hashes_[id])] = slot_of(id, hashes_[id]);
  }

  std::deque<T> items_;
  std::vector<size_t> hashes_;  // per id
  // Open addressing over ids (see slot_of), or 0 for an empty slot. Each
  // value is stored once, in `items_`.
  std::vector<uint64_t> slots_;
  unsigned shift_ = 64;
  size_t truncations_ = 0;
  bool busy_ = false;
};

}  // namespace tavrel::semantics::runtime
