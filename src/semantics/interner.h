// The append-only interner behind the typing stores: values get dense ids
// 0, 1, 2, ... in the order they are first interned; equal values share an
// id. Entries never move, so a pointer from `at` stays valid until the
// entry is dropped, and only `truncate` drops entries: the newest ones, back
// to an earlier size, so that a trial parse leaves the store as it was.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace tavrel::semantics::runtime {

template <class T, class Hash>
class Interner {
 public:
  Interner() = default;
  Interner(const Interner&) = delete;
  Interner& operator=(const Interner&) = delete;

  // The id of `value`, assigning the next one when it is new.
  size_t intern(T value) {
    Guard g(busy_);
    size_t h = Hash{}(value);
    if (auto id = find(value, h)) return *id;
    size_t id = items_.size();
    items_.push_back(std::move(value));
    index_.emplace(h, id);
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

  // Drops every entry with an id of `size` or more, newest first: the store
  // is then exactly as it was when it last had that size. Ids and pointers
  // handed out for the dropped entries become invalid.
  void truncate(size_t size) {
    Guard g(busy_);
    while (items_.size() > size) {
      const size_t id = items_.size() - 1;
      auto [lo, hi] = index_.equal_range(Hash{}(items_.back()));
      for (auto it = lo; it != hi; ++it) {
        if (it->second == id) {
          index_.erase(it);
          break;
        }
      }
      items_.pop_back();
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
    auto [lo, hi] = index_.equal_range(h);
    for (auto it = lo; it != hi; ++it)
      if (items_[it->second] == value) return it->second;
    return std::nullopt;
  }

  std::deque<T> items_;
  // Hash -> ids: each value is stored once, in `items_`.
  std::unordered_multimap<size_t, size_t> index_;
  bool busy_ = false;
};

}  // namespace tavrel::semantics::runtime
