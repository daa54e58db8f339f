#include <gtest/gtest.h>

#include "engine/parse/arena.h"

using namespace tavrel::engine::parse::arena;
using tavrel::engine::grammar::Segment;

TEST(Arena, PushNodeAssignsIdsAndAltRanges) {
  ParseArena a;
  ArenaNode n;
  n.first_alt = 42;  // overwritten
  n.alt_count = 7;
  EXPECT_EQ(a.push_node(n, {PackedAlt{}}), 0u);
  EXPECT_EQ(a.node(0)->first_alt, 0u);
  EXPECT_EQ(a.node(0)->alt_count, 1u);
  EXPECT_EQ(a.push_node(ArenaNode{}, {PackedAlt{}}), 1u);
  EXPECT_EQ(a.node(1)->first_alt, 1u);
  EXPECT_EQ(a.node(2), nullptr);
}

TEST(Arena, SnapshotIsIndependent) {
  ParseArena a;
  a.push_node(ArenaNode{}, {PackedAlt{}});
  ParseArena snap = a.snapshot(__FILE__, __LINE__);
  a.push_node(ArenaNode{}, {PackedAlt{}});
  EXPECT_EQ(snap.node_count(), 1u);
  EXPECT_EQ(snap.alt_count(), 1u);
  EXPECT_EQ(a.node_count(), 2u);
}

TEST(Arena, EmptyAltRangeReadsAsNone) {
  ParseArena a;
  a.push_node(ArenaNode{}, {});
  EXPECT_EQ(a.first_alt_of(*a.node(0)), nullptr);
}

TEST(Arena, LexemeValue) {
  std::vector<Segment> segs{{"ab", 0, 2, 0}, {"c", 3, 4, 1}};
  auto value = [&](uint32_t s, uint32_t e) { return Lexeme{s, e, 0, 1}.value(segs); };
  EXPECT_EQ(value(0, 0), std::optional<std::string>(""));
  EXPECT_EQ(value(0, 2), std::optional<std::string>("ab c"));
  EXPECT_EQ(value(1, 2), std::optional<std::string>("c"));
  EXPECT_EQ(value(0, 3), std::nullopt);
}

TEST(Arena, LaterBindingReplacesEarlier) {
  ArenaNode n;
  n.set_binding("x", BindingStatus::pending(0));
  n.set_binding("x", BindingStatus::resolved(Lexeme{1, 2, 0, 1}, 5));
  ASSERT_EQ(n.bindings.size(), 1u);
  EXPECT_EQ(n.binding("x")->tag, BindingStatus::Tag::Resolved);
  EXPECT_EQ(n.binding("x")->evidence, 5u);
  EXPECT_EQ(n.binding("y"), nullptr);
}
