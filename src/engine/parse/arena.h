// The parse arena: the node pool and the packed-alternative pool of one
// parse; the values nodes are made of are in node_values.h. Nodes are
// only appended; a node id is its index, and children always have smaller
// ids than their parent.
#pragma once

#include <algorithm>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/grammar/tokenizer.h"
#include "engine/parse/node_values.h"

namespace tavrel::engine::parse::arena {

// The child codes of a stored alternative (see ParseArena): a node id, or
// a terminal with its flags and, for a one-segment span, its start.
namespace child_code {
inline constexpr uint32_t kTerminal = 0x80000000u;
inline constexpr uint32_t kEscape = 0x40000000u;
inline constexpr uint32_t kExtensible = 0x20000000u;
inline constexpr uint32_t kComplete = 0x10000000u;
inline constexpr uint32_t kStartMask = 0x0FFFFFFFu;
// The one-word code of a one-segment terminal whose start fits kStartMask
// (the caller checks).
inline uint32_t of_terminal(const Lexeme& l) {
  return kTerminal | (l.extensible ? kExtensible : 0) | (l.complete ? kComplete : 0) | l.start;
}
// The child of a one-word code: a node id, or a terminal without escape.
inline ArenaChild decode_word(uint32_t c) {
  if (!(c & kTerminal)) return ArenaChild::of_node(c);
  const uint32_t start = c & kStartMask;
  return ArenaChild::of_terminal(Lexeme{start, start + 1, static_cast<uint8_t>((c & kExtensible) ? 1 : 0),
                                        static_cast<uint8_t>((c & kComplete) ? 1 : 0)});
}
}  // namespace child_code

// The children of a stored alternative, read in place from the arena's
// child pool, where each takes 32 bits (see ParseArena). Reading a child
// gives an ArenaChild value. One word holds both the start of the codes and
// their count, so a stored alternative takes 16 bytes.
class ChildList {
 public:
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = ArenaChild;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = ArenaChild;
    iterator() = default;
    iterator(const uint32_t* codes, size_t i) : codes_(codes), i_(i) {}
    ArenaChild operator*() const { return decode(codes_, i_); }
    ArenaChild operator[](difference_type n) const { return decode(codes_, i_ + n); }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    iterator operator++(int) {
      iterator t = *this;
      ++i_;
      return t;
    }
    iterator& operator--() {
      --i_;
      return *this;
    }
    iterator operator--(int) {
      iterator t = *this;
      --i_;
      return t;
    }
    iterator& operator+=(difference_type n) {
      i_ += n;
      return *this;
    }
    iterator& operator-=(difference_type n) {
      i_ -= n;
      return *this;
    }
    iterator operator+(difference_type n) const { return iterator(codes_, i_ + n); }
    iterator operator-(difference_type n) const { return iterator(codes_, i_ - n); }
    difference_type operator-(const iterator& o) const { return static_cast<difference_type>(i_) - o.i_; }
    bool operator==(const iterator& o) const { return i_ == o.i_; }
    auto operator<=>(const iterator& o) const { return i_ <=> o.i_; }

   private:
    const uint32_t* codes_ = nullptr;
    size_t i_ = 0;
  };

  // A count of kLongCount or more is read from the word before `codes`
  // (the arena's pools put it there).
  static constexpr size_t kLongCount = 0xFFFF;

  ChildList() = default;
  ChildList(const uint32_t* codes, size_t size);

  size_t size() const {
    const size_t n = static_cast<size_t>(word_ >> kAddressBits);
    return n == kLongCount ? codes()[-1] : n;
  }
  bool empty() const { return size() == 0; }
  ArenaChild operator[](size_t i) const { return decode(codes(), i); }
  ArenaChild front() const { return (*this)[0]; }
  ArenaChild back() const { return (*this)[size() - 1]; }
  iterator begin() const { return iterator(codes(), 0); }
  iterator end() const { return iterator(codes(), size()); }
  std::reverse_iterator<iterator> rbegin() const { return std::reverse_iterator<iterator>(end()); }
  std::reverse_iterator<iterator> rend() const { return std::reverse_iterator<iterator>(begin()); }
  std::vector<ArenaChild> to_vector() const { return std::vector<ArenaChild>(begin(), end()); }
  bool operator==(const ChildList& o) const { return size() == o.size() && std::equal(begin(), end(), o.begin()); }

  const uint32_t* codes() const {
    return reinterpret_cast<const uint32_t*>(word_ & kAddressMask);  // NOLINT(performance-no-int-to-ptr)
  }
  // The child that code `i` of a list starting at `codes` stands for.
  static ArenaChild decode(const uint32_t* codes, size_t i) {
    const uint32_t c = codes[i];
    constexpr uint32_t kEscaped = child_code::kTerminal | child_code::kEscape;
    return (c & kEscaped) != kEscaped ? child_code::decode_word(c) : decode_escaped(codes, c);
  }

 private:
  // A terminal kept past the codes (an escape code points to it).
  static ArenaChild decode_escaped(const uint32_t* codes, uint32_t code);

  // User-space addresses take 48 bits on every 64-bit target we build for;
  // the count takes the top 16.
  static constexpr unsigned kAddressBits = 48;
  static constexpr uint64_t kAddressMask = (uint64_t{1} << kAddressBits) - 1;
  uint64_t word_ = 0;
};

// An alternative as handed to the arena.
struct PackedAlt {
  std::vector<ArenaChild> children;
  size_t nt = 0;
  size_t alt = 0;
  bool operator==(const PackedAlt&) const = default;
};

// An alternative as the arena keeps it: 16 bytes, children in the pool.
struct StoredAlt {
  ChildList children;
  uint32_t nt = 0;
  uint32_t alt = 0;
  bool operator==(const StoredAlt&) const = default;
};

static_assert(sizeof(StoredAlt) <= 16, "stored alternatives stay compact");

// An append-only pool in chunks that never move: 64 values, then twice as
// many per chunk up to 4,096, then 4,096 each. A small parse allocates
// little, and no chunk is partly wasted (a deque's 512-byte blocks hold
// twelve 40-byte nodes and lose the rest).
template <class T>
class ChunkedPool {
 public:
  ChunkedPool() = default;
  ChunkedPool(const ChunkedPool& o) {
    for (size_t i = 0; i < o.size_; ++i) push_back(o[i]);
  }
  ChunkedPool& operator=(const ChunkedPool&) = delete;
  ~ChunkedPool() { truncate(0); }

  // A value is made in its slot, so a fresh chunk is written once, never
  // cleared or read first.
  void push_back(T v) {
    const auto [chunk, offset] = locate(size_);
    if (chunk == chunks_.size()) chunks_.push_back(std::make_unique<Slot[]>(chunk_size(chunk)));
    std::construct_at(&chunks_[chunk][offset].value, std::move(v));
    ++size_;
  }
  size_t size() const { return size_; }
  // Drops the values from `n` on (releasing what they hold) and the chunks
  // no value is left in.
  void truncate(size_t n) {
    if (n >= size_) return;
    for (size_t i = n; i < size_; ++i) {
      const auto [chunk, offset] = locate(i);
      std::destroy_at(&chunks_[chunk][offset].value);
    }
    size_ = n;
    chunks_.resize(n == 0 ? 0 : locate(n - 1).first + 1);
  }
  const T& operator[](size_t i) const {
    const auto [chunk, offset] = locate(i);
    return chunks_[chunk][offset].value;
  }

 private:
  // Room for one value, left unmade until a push makes it.
  union Slot {
    Slot() {}   // NOLINT(modernize-use-equals-default): leaves the value unmade
    ~Slot() {}  // NOLINT(modernize-use-equals-default): the pool ends the values it made
    T value;
  };
  static constexpr size_t kFirst = 64;
  static constexpr size_t kGrowing = 7;                      // 64 ... 4,096
  static constexpr size_t kLast = kFirst << (kGrowing - 1);  // 4,096
  static constexpr size_t kGrowingTotal = kFirst * ((size_t{1} << kGrowing) - 1);
  static size_t chunk_size(size_t chunk) { return chunk < kGrowing ? kFirst << chunk : kLast; }
  static std::pair<size_t, size_t> locate(size_t i) {
    if (i < kGrowingTotal) {
      const size_t chunk = static_cast<size_t>(std::bit_width(i / kFirst + 1)) - 1;
      return {chunk, i - kFirst * ((size_t{1} << chunk) - 1)};
    }
    const size_t j = i - kGrowingTotal;
    return {kGrowing + j / kLast, j % kLast};
  }

  std::vector<std::unique_ptr<Slot[]>> chunks_;
  size_t size_ = 0;
};

// Copies (snapshots included) share the pools until one side appends or
// clears: a parse's forest costs no second copy of its nodes, and a copy
// still behaves as independent.
//
// Children are stored 32 bits each in chunks that never move, so a stored
// alternative reads them in place: a node id (top bit clear, ids below
// 2^31), a one-segment terminal span (top bits 10, then the extensible and
// complete flags and a start below 2^28), or an escape (top bits 11) to a
// general span kept as three words after the alternative's own children.
// A list of ChildList::kLongCount or more children has its count in the
// word before its codes.
class ParseArena {
 public:
  // Stores the alternatives, then the node (its first_alt/alt_count are
  // overwritten); returns the node id.
  size_t push_node(ArenaNode node, std::vector<PackedAlt> alts);
  // The same with one alternative of `nt`/`alt` given by its children.
  size_t push_node(ArenaNode node, uint32_t nt, uint32_t alt, const ArenaChild* children, size_t count);
  // The same with the children as codes, none an escape (node ids and
  // one-segment terminals, as a chart item keeps them): copied as they are.
  size_t push_node_codes(ArenaNode node, uint32_t nt, uint32_t alt, const uint32_t* codes, size_t count);
  // An independent copy. `file`/`line` name the caller for the trace line.
  ParseArena snapshot(std::string_view file, uint32_t line) const;
  void clear();

  // The pools' extent, to drop what is pushed after it: nodes and
  // alternatives are only appended, so going back is a truncation.
  struct Mark {
    size_t nodes = 0, alts = 0, chunks = 0, chunk_used = 0, chunk_size = 0, bytes = 0;
  };
  Mark mark() const;
  void rewind(const Mark& m);

  // Null for an id outside the pool. References stay valid across pushes
  // (a push into shared pools leaves the shared copy alive and unchanged).
  const ArenaNode* node(size_t id) const { return id < node_count() ? &pools_->nodes[id] : nullptr; }
  const StoredAlt* alt(size_t index) const { return index < alt_count() ? &pools_->alts[index] : nullptr; }
  // The node's first packed alternative, or null when its range is empty or
  // reaches past the pool.
  const StoredAlt* first_alt_of(const ArenaNode& n) const;
  size_t node_count() const { return pools_ ? pools_->nodes.size() : 0; }
  size_t alt_count() const { return pools_ ? pools_->alts.size() : 0; }
  // Memory held by the pools, roughly.
  size_t bytes() const { return pools_ ? pools_->bytes : 0; }

 private:
  struct Pools {
    ChunkedPool<ArenaNode> nodes;
    ChunkedPool<StoredAlt> alts;
    std::vector<std::unique_ptr<uint32_t[]>> chunks;
    size_t chunk_used = 0;
    size_t chunk_size = 0;
    size_t bytes = 0;

    Pools() = default;
    Pools(const Pools& o);
    Pools& operator=(const Pools&) = delete;
    // Appends one alternative's children.
    ChildList store(const ArenaChild* children, size_t count);
    ChildList store_codes(const uint32_t* codes, size_t count);
    uint32_t* reserve_words(size_t words);
  };
  // Pools this arena alone holds, copied first when shared.
  Pools& own();
  // Appends a node with the one alternative (nt, alt) whose children
  // `store(pools)` appends.
  template <class Store>
  size_t push_single(ArenaNode node, uint32_t nt, uint32_t alt, Store store);

  std::shared_ptr<const Pools> pools_;  // null: both pools empty
};

}  // namespace tavrel::engine::parse::arena
