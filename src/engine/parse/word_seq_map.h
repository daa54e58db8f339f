// A map from short sequences of machine words to ids, for the parser's
// per-parse caches whose keys have no fixed length (a node's children's
// evidence ids, a span's text): every key is kept in one shared pool and
// the slots are open addressing over it, so an entry costs no allocation
// of its own.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace tavrel::engine::parse {

class WordSeqMap {
 public:
  // The id stored under `key`, or null.
  const size_t* find(std::span<const uint64_t> key) const {
    if (slots_.empty()) return nullptr;
    const uint64_t h = hash(key);
    const size_t mask = slots_.size() - 1;
    for (size_t i = static_cast<size_t>(h) & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.len == kEmpty) return nullptr;
      if (s.hash == h && equal(s, key)) return &s.id;
    }
  }
  // Stores `id` under `key`, which must not be present yet.
  void insert_new(std::span<const uint64_t> key, size_t id) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    Slot s{hash(key), pool_.size(), key.size(), id};
    pool_.insert(pool_.end(), key.begin(), key.end());
    place(s);
    ++size_;
  }
  void clear() {
    pool_.clear();
    slots_.clear();
    size_ = 0;
  }
  // Empties the map, keeping its slots (and room for keys) for the next
  // entries.
  void clear_keeping_room() {
    pool_.clear();
    if (size_ != 0) std::fill(slots_.begin(), slots_.end(), Slot{});
    size_ = 0;
  }
  // Makes room for `n` entries without growing, when the map is empty, and
  // for their keys at a few words each.
  void reserve(size_t n) {
    if (size_ != 0) return;
    if (pool_.capacity() < n * 4) pool_.reserve(n * 4);
    if (n * 2 <= slots_.size()) return;
    slots_.assign(std::bit_ceil(std::max<size_t>(16, n * 2)), Slot{});
  }
  // Memory held.
  size_t bytes() const { return pool_.capacity() * sizeof(uint64_t) + slots_.capacity() * sizeof(Slot); }

  // `text` as a key: its length, then its bytes eight to a word.
  static void text_key(std::string_view text, std::vector<uint64_t>& out) {
    out.assign(1 + (text.size() + 7) / 8, 0);
    out[0] = text.size();
    if (!text.empty()) std::memcpy(&out[1], text.data(), text.size());
  }

 private:
  static constexpr size_t kEmpty = ~size_t{0};
  struct Slot {
    uint64_t hash = 0;
    size_t offset = 0;
    size_t len = kEmpty;
    size_t id = 0;
  };
  static uint64_t hash(std::span<const uint64_t> key) {
    uint64_t h = 0x9e3779b97f4a7c15ull ^ key.size();
    for (uint64_t x : key) {
      h = (h ^ x) * 0xff51afd7ed558ccdull;
      h ^= h >> 32;
    }
    return h;
  }
  bool equal(const Slot& s, std::span<const uint64_t> key) const {
    return s.len == key.size() && (key.empty() || std::memcmp(&pool_[s.offset], key.data(), key.size_bytes()) == 0);
  }
  void place(const Slot& s) {
    const size_t mask = slots_.size() - 1;
    size_t i = static_cast<size_t>(s.hash) & mask;
    while (slots_[i].len != kEmpty) i = (i + 1) & mask;
    slots_[i] = s;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    for (const Slot& s : old)
      if (s.len != kEmpty) place(s);
  }

  std::vector<uint64_t> pool_;
  std::vector<Slot> slots_;
  size_t size_ = 0;
};

}  // namespace tavrel::engine::parse
