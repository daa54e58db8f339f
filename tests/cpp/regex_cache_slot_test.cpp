// The slot a shared value parks its cache in: reused by calls one after
// another, a fresh cache for a call that overlaps another, nothing parked
// after a throw.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "regex/cache_slot.h"

namespace tavrel::regex {
namespace {

struct Memo {
  int id;
  int calls = 0;
};

struct Counting {
  int made = 0;
  std::unique_ptr<Memo> operator()() { return std::make_unique<Memo>(Memo{++made}); }
};

TEST(CacheSlot, CallsInTurnShareOneCache) {
  CacheSlot<Memo> slot;
  Counting make;
  EXPECT_FALSE(slot.parked());
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(slot.use(make, [](Memo& m) { return ++m.calls; }), i);
  EXPECT_EQ(make.made, 1);
  EXPECT_TRUE(slot.parked());
}

TEST(CacheSlot, OverlappingCallGetsAFreshCache) {
  CacheSlot<Memo> slot;
  Counting make;
  // The inner call runs while the outer one holds the cache, as a second
  // thread would: it must not see the outer cache.
  const int inner_id = slot.use(make, [&](Memo& outer) {
    const int id = slot.use(make, [&](Memo& inner) {
      EXPECT_NE(&inner, &outer);
      return inner.id;
    });
    EXPECT_TRUE(slot.parked());  // the inner cache, handed back first
    return id;
  });
  EXPECT_EQ(make.made, 2);
  // The outer cache found the slot taken and was freed (ASan would see a leak).
  EXPECT_EQ(slot.use(make, [](Memo& m) { return m.id; }), inner_id);
  EXPECT_EQ(make.made, 2);
}

TEST(CacheSlot, ThrowingCallDropsItsCache) {
  CacheSlot<Memo> slot;
  Counting make;
  slot.use(make, [](Memo& m) { return ++m.calls; });
  const auto half_update = [](Memo& m) -> int {
    ++m.calls;
    throw std::runtime_error("stop");
  };
  EXPECT_THROW(slot.use(make, half_update), std::runtime_error);
  EXPECT_FALSE(slot.parked());
  EXPECT_EQ(slot.use(make, [](Memo& m) { return m.id; }), 2);
}

}  // namespace
}  // namespace tavrel::regex
