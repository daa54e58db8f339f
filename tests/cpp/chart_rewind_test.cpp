// Going back to a mark in the insert-only chart tables and the arena: what
// was there before stays findable, what came after is gone, and the tables
// take new entries again as if the dropped ones had never been added, with
// and without a growth of the slot array in between.
#include <gtest/gtest.h>

#include <vector>

#include "engine/parse/arena.h"
#include "engine/parse/chart_key.h"
#include "engine/parse/flat_table.h"
#include "engine/parse/item_key_set.h"

namespace tavrel::engine::parse {
namespace {

using parser::Key;
using parser::KeyHash;

TEST(ChartRewind, FlatMapDropsTheKeysAddedSinceTheMark) {
  // (keys before, keys after): after-counts below and past the next growth.
  const std::pair<size_t, size_t> cases[] = {{0, 5}, {7, 1}, {7, 2}, {100, 3}, {100, 400}, {1000, 30}, {5, 0}};
  for (const auto& [before, after] : cases) {
    flat::FlatMap<Key<2>, std::vector<int>, KeyHash> map;
    for (size_t i = 0; i < before; ++i) map[Key<2>{{i, i * 7}}].push_back(static_cast<int>(i));
    auto mark = map.mark();
    for (int round = 0; round < 3; ++round) {
      for (size_t i = 0; i < after; ++i) {
        // A value dropped by an earlier round comes back empty.
        auto& v = map[Key<2>{{before + i + round, 1}}];
        v.push_back(-1);
        ASSERT_EQ(v.size(), 1u);
      }
      map.rewind(mark);
      ASSERT_EQ(map.size(), before);
      for (size_t i = 0; i < before; ++i) {
        const auto* v = map.find(Key<2>{{i, i * 7}});
        ASSERT_TRUE(v && v->size() == 1 && (*v)[0] == static_cast<int>(i)) << before << "+" << after;
      }
      for (size_t i = 0; i < after; ++i)
        EXPECT_EQ(map.find(Key<2>{{before + i + round, 1}}), nullptr) << before << "+" << after;
    }
    // New keys go in and are found again.
    map[Key<2>{{1u << 30, 3}}].push_back(9);
    EXPECT_EQ(map.size(), before + 1);
    ASSERT_NE(map.find(Key<2>{{1u << 30, 3}}), nullptr);
    // Emptied, it forgets every key; keys added again start empty.
    map.clear();
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.find(Key<2>{{1u << 30, 3}}), nullptr);
    for (size_t i = 0; i < before; ++i) {
      EXPECT_EQ(map.find(Key<2>{{i, i * 7}}), nullptr);
      EXPECT_TRUE((map[Key<2>{{i + 1, i}}].empty()));
    }
  }
}

TEST(ChartRewind, ItemKeySetForgetsTheKeysPastTheBoundary) {
  parser::ItemKeySet seen;
  seen.set_positions(200);
  auto item = [](size_t nt, size_t start, size_t end, size_t ctx) {
    return parser::ItemKey{{nt, 0, 1, start, end, ctx}};
  };
  // Small, packed and wide keys up to end 4.
  for (size_t e = 0; e <= 4; ++e) {
    ASSERT_TRUE(seen.insert(item(1, 0, e, 0)));
    ASSERT_TRUE(seen.insert(item(5000, 0, e, 100)));
    ASSERT_TRUE(seen.insert(item(70000, 0, e, 0)));
  }
  const size_t size = seen.size(), bytes = seen.bytes();
  auto mark = seen.mark();
  for (size_t e = 5; e <= 40; ++e) {
    ASSERT_TRUE(seen.insert(item(1, 2, e, 0)));
    ASSERT_TRUE(seen.insert(item(5000, 2, e, 100)));
    ASSERT_TRUE(seen.insert(item(70000, 2, e, 0)));
  }
  // Every start of one lane at end 200: the lane moves to a bitmap.
  for (size_t s = 0; s < 200; ++s) ASSERT_TRUE(seen.insert(item(1, s, 200, 0)));
  seen.rewind(mark, 5, 200);
  EXPECT_EQ(seen.size(), size);
  EXPECT_EQ(seen.bytes(), bytes);
  for (size_t e = 0; e <= 4; ++e) {
    EXPECT_FALSE(seen.insert(item(1, 0, e, 0)));
    EXPECT_FALSE(seen.insert(item(5000, 0, e, 100)));
    EXPECT_FALSE(seen.insert(item(70000, 0, e, 0)));
  }
  for (size_t e = 5; e <= 40; ++e) {
    EXPECT_TRUE(seen.insert(item(1, 2, e, 0)));
    EXPECT_TRUE(seen.insert(item(5000, 2, e, 100)));
    EXPECT_TRUE(seen.insert(item(70000, 2, e, 0)));
  }
  for (size_t s = 0; s < 200; ++s) EXPECT_TRUE(seen.insert(item(1, s, 200, 0)));
}

TEST(ChartRewind, ArenaTruncatesToItsMark) {
  arena::ParseArena a;
  auto push = [&](uint32_t nt, std::vector<arena::ArenaChild> kids) {
    arena::ArenaNode n;
    n.nt = nt;
    return a.push_node(n, nt, 0, kids.data(), kids.size());
  };
  const size_t leaf = push(1, {arena::ArenaChild::of_terminal(arena::Lexeme{0, 1, 0, 1})});
  const size_t top = push(2, {arena::ArenaChild::of_node(leaf)});
  const auto mark = a.mark();
  const size_t bytes = a.bytes();
  for (int round = 0; round < 3; ++round) {
    // Enough children to open new chunks of the child pool.
    std::vector<arena::ArenaChild> many(70000, arena::ArenaChild::of_node(top));
    push(3, many);
    // And enough nodes to open new chunks of the node and alternative pools.
    for (int i = 0; i < 200; ++i) push(4, {arena::ArenaChild::of_node(top)});
    a.rewind(mark);
    ASSERT_EQ(a.node_count(), 2u);
    EXPECT_EQ(a.bytes(), bytes);
    const auto* alt = a.first_alt_of(*a.node(top));
    ASSERT_TRUE(alt && alt->children.size() == 1 && alt->children[0].is_node() && alt->children[0].node == leaf);
  }
  const size_t next = push(5, {arena::ArenaChild::of_node(top), arena::ArenaChild::of_node(leaf)});
  EXPECT_EQ(next, 2u);
  const auto* alt = a.first_alt_of(*a.node(next));
  ASSERT_TRUE(alt && alt->children.size() == 2 && alt->children[1].node == leaf);
}

}  // namespace
}  // namespace tavrel::engine::parse
