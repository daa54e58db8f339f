// Interner: ids in first-interning order, equal values sharing one, and
// truncate leaving the store as it was at that size, against a plain list
// searched from the front; a weak hash makes probe runs long and shared
// (equal hashes), a plain one runs of values whose hashes differ.
#include "semantics/interner.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tavrel {
namespace {

struct Collide {
  size_t operator()(int v) const { return static_cast<size_t>(v % 7); }
};

struct Plain {
  size_t operator()(int v) const { return static_cast<size_t>(v); }
};

template <class Hash>
void check_against_list() {
  std::mt19937 rng(5);
  semantics::runtime::Interner<int, Hash> store;
  std::vector<int> model;
  for (int step = 0; step < 20000; ++step) {
    if (rng() % 10 == 0) {
      const size_t to = model.empty() ? 0 : rng() % (model.size() + 1);
      store.truncate(to);
      model.resize(to);
    } else {
      const int v = static_cast<int>(rng() % 3000);
      size_t want = model.size();
      for (size_t i = 0; i < model.size(); ++i)
        if (model[i] == v) {
          want = i;
          break;
        }
      if (want == model.size()) model.push_back(v);
      ASSERT_EQ(store.intern(v), want) << "step " << step;
    }
    ASSERT_EQ(store.size(), model.size());
    const int probe = static_cast<int>(rng() % 3000);
    std::optional<size_t> found;
    for (size_t i = 0; i < model.size(); ++i)
      if (model[i] == probe) {
        found = i;
        break;
      }
    ASSERT_EQ(store.find(probe), found) << "step " << step;
  }
  for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(*store.at(i), model[i]);
}

TEST(Interner, MatchesAPlainListUnderInternAndTruncate) {
  check_against_list<Collide>();
  check_against_list<Plain>();
}

}  // namespace
}  // namespace tavrel
