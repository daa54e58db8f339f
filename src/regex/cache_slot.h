// A place where a shared value parks one mutable cache between calls. A
// call takes the parked cache for its own length and hands it back when it
// ends; a call that finds the slot empty (the first one, or one that runs
// while another thread holds the cache) builds a fresh cache instead. No
// caller ever waits for another: taking is one atomic exchange, handing
// back one compare-and-swap, and of two caches handed back the second is
// freed. Single-threaded use therefore always finds the cache it left.
//
// A cache must be a pure memo: whichever cache a call runs on, its answer
// is the same. A call that throws drops the cache it held (it may be half
// updated) instead of parking it.
//
// Memory: one parked cache, plus one for each call running on the value at
// that moment.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace tavrel::regex {

template <class T>
class CacheSlot {
 public:
  CacheSlot() = default;
  ~CacheSlot() { delete parked_.load(std::memory_order_acquire); }
  CacheSlot(const CacheSlot&) = delete;
  CacheSlot& operator=(const CacheSlot&) = delete;

  // f(cache) on the parked cache, or on make() (a std::unique_ptr<T>) when
  // there is none; the cache is parked again unless f throws.
  template <class Make, class F>
  auto use(Make&& make, F&& f) {
    std::unique_ptr<T> cache(parked_.exchange(nullptr, std::memory_order_acquire));
    if (!cache) cache = std::forward<Make>(make)();
    auto result = std::forward<F>(f)(*cache);
    put_back(std::move(cache));
    return result;
  }

  // Whether a cache is parked now (for tests).
  bool parked() const noexcept { return parked_.load(std::memory_order_acquire) != nullptr; }

 private:
  void put_back(std::unique_ptr<T> cache) noexcept {
    T* expected = nullptr;
    if (parked_.compare_exchange_strong(expected, cache.get(), std::memory_order_release, std::memory_order_relaxed))
      (void)cache.release();  // the slot owns it now; otherwise another was parked first and this one is freed
  }

  std::atomic<T*> parked_{nullptr};
};

}  // namespace tavrel::regex
