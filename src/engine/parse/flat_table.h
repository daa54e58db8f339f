// Insert-only hash containers for the chart's small integer-tuple keys:
// open addressing with linear probing over a flat slot array, keys stored
// densely in insertion order. Nothing is ever erased. Map values live in a
// deque, so a reference to a value stays valid while other keys are added.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tavrel::engine::parse::flat {

template <class K, class Hash>
class FlatIndex {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  // The dense index of `k`, or npos.
  size_t find(const K& k) const {
    if (slots_.empty()) return npos;
    const uint64_t h = static_cast<uint64_t>(hash_(k));
    const uint64_t tag = h >> kIndexBits;
    const size_t mask = slots_.size() - 1;
    for (size_t i = static_cast<size_t>(h) & mask;; i = (i + 1) & mask) {
      const uint64_t s = slots_[i];
      if (s == 0) return npos;
      if ((s >> kIndexBits) == tag && keys_[(s & kIndexMask) - 1] == k) return (s & kIndexMask) - 1;
    }
  }
  bool contains(const K& k) const { return find(k) != npos; }

  // The index of `k` and whether it was added now.
  std::pair<size_t, bool> insert(const K& k) {
    if ((keys_.size() + 1) * 2 > slots_.size()) grow();
    const uint64_t h = static_cast<uint64_t>(hash_(k));
    const uint64_t tag = h >> kIndexBits;
    const size_t mask = slots_.size() - 1;
    for (size_t i = static_cast<size_t>(h) & mask;; i = (i + 1) & mask) {
      const uint64_t s = slots_[i];
      if (s == 0) {
        if (keys_.size() + 1 > kIndexMask) throw std::length_error("chart table is full");
        slots_[i] = (tag << kIndexBits) | (keys_.size() + 1);
        keys_.push_back(k);
        return {keys_.size() - 1, true};
      }
      if ((s >> kIndexBits) == tag && keys_[(s & kIndexMask) - 1] == k) return {(s & kIndexMask) - 1, false};
    }
  }

  size_t size() const { return keys_.size(); }
  const K& key(size_t i) const { return keys_[i]; }
  // Drops every key, keeping the storage.
  void clear() {
    keys_.clear();
    std::fill(slots_.begin(), slots_.end(), 0);
  }

  // A point to come back to: the keys added after it can be dropped again.
  struct Mark {
    size_t keys = 0;
    size_t slots = 0;
  };
  Mark mark() const { return Mark{keys_.size(), slots_.size()}; }
  // Drops every key added since `m`. Without a growth in between, each key
  // leaves the slot it took, latest first, which gives back exactly the
  // table as it was; after a growth the slots are rebuilt once at the new
  // size, which `m` then records.
  void rewind(Mark& m) {
    if (keys_.size() <= m.keys) return;
    if (slots_.size() == m.slots) {
      const size_t mask = slots_.size() - 1;
      while (keys_.size() > m.keys) {
        const uint64_t want = keys_.size();  // index + 1 of the last key
        size_t i = static_cast<size_t>(hash_(keys_.back())) & mask;
        while ((slots_[i] & kIndexMask) != want) i = (i + 1) & mask;
        slots_[i] = 0;
        keys_.pop_back();
      }
      return;
    }
    keys_.resize(m.keys);
    rehash(slots_.size());
    m.slots = slots_.size();
  }

 private:
  // A slot holds the high hash bits as a tag and index + 1 (0: empty).
  static constexpr int kIndexBits = 40;
  static constexpr uint64_t kIndexMask = (uint64_t{1} << kIndexBits) - 1;

  void grow() { rehash(slots_.empty() ? 16 : slots_.size() * 2); }

  // Lays every key out anew in `count` slots (a power of two).
  void rehash(size_t count) {
    std::vector<uint64_t> next(count, 0);
    const size_t mask = next.size() - 1;
    for (size_t idx = 0; idx < keys_.size(); ++idx) {
      const uint64_t h = static_cast<uint64_t>(hash_(keys_[idx]));
      size_t i = static_cast<size_t>(h) & mask;
      while (next[i] != 0) i = (i + 1) & mask;
      next[i] = ((h >> kIndexBits) << kIndexBits) | (idx + 1);
    }
    slots_ = std::move(next);
  }

  std::vector<uint64_t> slots_;
  std::vector<K> keys_;
  [[no_unique_address]] Hash hash_;
};

template <class K, class V, class Hash>
class FlatMap {
 public:
  V* find(const K& k) {
    const size_t i = index_.find(k);
    return i == FlatIndex<K, Hash>::npos ? nullptr : &values_[i];
  }
  const V* find(const K& k) const {
    const size_t i = index_.find(k);
    return i == FlatIndex<K, Hash>::npos ? nullptr : &values_[i];
  }
  // The value of `k`, default-made when absent.
  V& operator[](const K& k) {
    auto [i, added] = index_.insert(k);
    if (added) {
      if (i == values_.size()) values_.emplace_back();
      else empty(values_[i]);
    }
    return values_[i];
  }
  size_t size() const { return index_.size(); }

  // Drops every key; the values past size() are kept, emptied, for reuse
  // (a vector keeps its capacity).
  void clear() {
    for (size_t i = 0; i < index_.size(); ++i) empty(values_[i]);
    index_.clear();
  }

  using Mark = typename FlatIndex<K, Hash>::Mark;
  Mark mark() const { return index_.mark(); }
  // Drops the keys added since `m`, with their values.
  void rewind(Mark& m) {
    const size_t before = index_.size();
    index_.rewind(m);
    for (size_t i = index_.size(); i < before; ++i) empty(values_[i]);
  }

 private:
  static void empty(V& v) {
    if constexpr (requires { v.clear(); }) v.clear();
    else v = V{};
  }

  FlatIndex<K, Hash> index_;
  std::deque<V> values_;  // at least size() of them
};

}  // namespace tavrel::engine::parse::flat
