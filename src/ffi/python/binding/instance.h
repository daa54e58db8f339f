// The memory layout of every instance, its owner thread and its borrow
// counter.
//
// An instance is a plain (non-GC) heap-type object: the header below, then
// the wrapped C++ value. The value belongs to the thread that created the
// instance: any other thread that calls into it gets an internal stop, and
// if another thread frees it the value is leaked rather than destroyed
// there. The borrow counter turns a re-entrant call (Python code run during
// argument conversion calling back into the same instance) into a
// RuntimeError instead of aliasing a value that is being changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "ffi/python/binding/error.h"

namespace tavrel::ffi::python::binding {

namespace detail {
// The calling thread's number, 0 until it first asks (instance.cpp).
extern constinit thread_local uint64_t this_thread_id;
// Gives the calling thread the next number.
uint64_t number_this_thread() noexcept;
}  // namespace detail

// 1 for the first thread that asks, then 2, 3, ... (never reused).
inline uint64_t current_thread_id() noexcept {
  const uint64_t id = detail::this_thread_id;
  return id != 0 ? id : detail::number_this_thread();
}

struct InstanceHeader {
  PyObject_HEAD uint64_t owner;  // current_thread_id() of the creating thread
  Py_ssize_t borrow;             // 0: free; n > 0: n shared borrows; -1: one exclusive borrow
  bool live;                     // the value has been constructed
};

template <class T>
struct Layout {
  static_assert(alignof(T) <= 16, "wrapped values must fit the allocator's alignment");
  static constexpr size_t offset = (sizeof(InstanceHeader) + alignof(T) - 1) / alignof(T) * alignof(T);
  static constexpr size_t size = offset + sizeof(T);
  static T& value(PyObject* o) noexcept {
    return *std::launder(reinterpret_cast<T*>(reinterpret_cast<char*>(o) + offset));
  }
  static void* storage(PyObject* o) noexcept { return reinterpret_cast<char*>(o) + offset; }
};

inline InstanceHeader* header(PyObject* o) noexcept { return reinterpret_cast<InstanceHeader*>(o); }

// The internal stop for a call into an instance from another thread.
[[noreturn]] void sent_to_another_thread(PyObject* o, std::string_view type_path);

// Internal stop unless the calling thread owns the instance; type_path()
// is asked only for the message. Inline: every call into an instance
// passes here.
template <class TypePath>
void check_thread(PyObject* o, TypePath&& type_path) {
  if (header(o)->owner != current_thread_id()) [[unlikely]]
    sent_to_another_thread(o, std::forward<TypePath>(type_path)());
}

// The unraisable RuntimeError for an instance freed on a foreign thread.
void report_foreign_drop(std::string_view type_path) noexcept;

class SharedBorrow {
 public:
  explicit SharedBorrow(PyObject* o) : h_(header(o)) {
    if (h_->borrow < 0) throw RuntimeError("Already mutably borrowed");
    ++h_->borrow;
  }
  SharedBorrow(SharedBorrow&& b) noexcept : h_(std::exchange(b.h_, nullptr)) {}
  SharedBorrow& operator=(SharedBorrow&&) = delete;
  ~SharedBorrow() {
    if (h_) --h_->borrow;
  }

 private:
  InstanceHeader* h_;
};

class ExclusiveBorrow {
 public:
  explicit ExclusiveBorrow(PyObject* o) : h_(header(o)) {
    if (h_->borrow != 0) throw RuntimeError("Already borrowed");
    h_->borrow = -1;
  }
  ExclusiveBorrow(const ExclusiveBorrow&) = delete;
  ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;
  ~ExclusiveBorrow() { h_->borrow = 0; }

 private:
  InstanceHeader* h_;
};

}  // namespace tavrel::ffi::python::binding
