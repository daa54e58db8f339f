// A vector of trivially copyable values that keeps its first N in place and
// moves to the heap only past them: parser items copy their child lists at
// every step, and nearly all of those lists are short.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

namespace tavrel::engine::parse {

template <class T, size_t N>
class SmallVector {
  static_assert(std::is_trivially_copyable_v<T>, "values are copied as bytes");

 public:
  SmallVector() = default;
  SmallVector(std::initializer_list<T> init) { assign(init.begin(), init.size()); }
  // A heap-backed source whose size fits in N is copied into the inline array, because assign only
  // allocates when n exceeds N.
  SmallVector(const SmallVector& o) {
    if (o.heap_) {
      assign(o.data(), o.size_);
    } else {
      std::memcpy(inline_, o.inline_, sizeof(inline_));
      size_ = o.size_;
    }
  }
  SmallVector(SmallVector&& o) noexcept { take(o); }
  SmallVector& operator=(const SmallVector& o) {
    if (this != &o) assign(o.data(), o.size_);
    return *this;
  }
  SmallVector& operator=(SmallVector&& o) noexcept {
    if (this != &o) take(o);
    return *this;
  }
  SmallVector& operator=(std::initializer_list<T> init) {
    assign(init.begin(), init.size());
    return *this;
  }

  void push_back(const T& v) {
    // Doubles on a full buffer: with N of 4, the fifth push reserves 8, copies the four values to
    // the heap and writes the fifth there.
    if (size_ == capacity()) reserve(size_ * 2);
    data()[size_++] = v;
  }
  // Keeps the heap block and its capacity, so later pushes reuse it instead of going back to the
  // inline array.
  void clear() { size_ = 0; }
  // Only grows. It copies the live prefix into the new block, and that block then replaces any
  // earlier heap block.
  void reserve(size_t n) {
    if (n <= capacity()) return;
    auto next = std::make_unique<T[]>(n);
    std::memcpy(next.get(), data(), size_ * sizeof(T));
    heap_ = std::move(next);
    heap_cap_ = n;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return heap_ ? heap_.get() : inline_; }
  const T* data() const { return heap_ ? heap_.get() : inline_; }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  const T& back() const { return data()[size_ - 1]; }
  std::vector<T> to_vector() const { return std::vector<T>(begin(), end()); }

  // Compares only the size and the elements, using T's ==, so an inline vector and a heap one with
  // equal values compare equal.
  bool operator==(const SmallVector& o) const {
    if (size_ != o.size_) return false;
    for (size_t i = 0; i < size_; ++i)
      if (!(data()[i] == o.data()[i])) return false;
    return true;
  }

 private:
  size_t capacity() const { return heap_ ? heap_cap_ : N; }
  // Reuses the current storage, inline or heap, when n fits. Otherwise it allocates exactly n
  // without copying the old values, since they are overwritten.
  void assign(const T* src, size_t n) {
    if (n > capacity()) {
      heap_ = std::make_unique<T[]>(n);
      heap_cap_ = n;
    }
    if (n) std::memmove(data(), src, n * sizeof(T));
    size_ = n;
  }
  // Steals the heap block when there is one. The source is left empty with no heap, so its
  // capacity falls back to N.
  void take(SmallVector& o) {
    size_ = o.size_;
    heap_cap_ = o.heap_cap_;
    heap_ = std::move(o.heap_);
    // The whole inline array: a copy of fixed size compiles to a few moves.
    if (!heap_) std::memcpy(inline_, o.inline_, sizeof(inline_));
    o.size_ = 0;
    o.heap_cap_ = 0;
  }

  T inline_[N];
  size_t size_ = 0;
  size_t heap_cap_ = 0;
  std::unique_ptr<T[]> heap_;
};

}  // namespace tavrel::engine::parse
