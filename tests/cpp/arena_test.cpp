#include "engine/parse/arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>

#include "engine/parse/chart_item.h"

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

// Children are packed into 32-bit codes (node ids, one-segment terminals,
// escapes for any other span); what is read back is what was stored, also
// in a copy the arena makes when a snapshot shares its pools.
TEST(Arena, ChildrenReadBackAcrossCopies) {
  const std::vector<ArenaChild> kids = {
      ArenaChild::of_node(0),
      ArenaChild::of_terminal(Lexeme{3, 4, 0, 1}),
      ArenaChild::of_terminal(Lexeme{5, 6, 1, 1}),
      ArenaChild::of_terminal(Lexeme{7, 8, 1, 0}),
      ArenaChild::of_terminal(Lexeme{2, 5, 0, 1}),                      // several segments: escaped
      ArenaChild::of_terminal(Lexeme{1u << 29, (1u << 29) + 1, 0, 1}),  // start past the inline range
      ArenaChild::of_terminal(Lexeme{9, 9, 0, 0}),                      // empty span
      ArenaChild::of_node((1u << 31) - 1),
  };
  ParseArena a;
  a.push_node(ArenaNode{}, {PackedAlt{kids, 4, 2}});
  ParseArena snap = a.snapshot(__FILE__, __LINE__);
  a.push_node(ArenaNode{}, {PackedAlt{{kids[1], kids[4]}, 1, 0}});  // copies the shared pools
  for (const ParseArena* arena : {&a, &snap}) {
    const StoredAlt* alt = arena->first_alt_of(*arena->node(0));
    ASSERT_NE(alt, nullptr);
    EXPECT_EQ(alt->children.to_vector(), kids);
    EXPECT_EQ((std::vector<ArenaChild>(alt->children.rbegin(), alt->children.rend())),
              (std::vector<ArenaChild>(kids.rbegin(), kids.rend())));
    EXPECT_EQ(alt->nt, 4u);
    EXPECT_EQ(alt->alt, 2u);
  }
  EXPECT_EQ(a.first_alt_of(*a.node(1))->children.to_vector(), (std::vector<ArenaChild>{kids[1], kids[4]}));
  EXPECT_EQ(snap.node_count(), 1u);
}

// A child list of 2^16 - 1 children or more keeps its count beside its
// codes; lists on both sides of that length read back whole, also after the
// pools are copied.
TEST(Arena, LongChildListsReadBack) {
  ParseArena a;
  std::vector<std::vector<ArenaChild>> lists;
  for (size_t n : {size_t{0}, size_t{1}, size_t{0xFFFE}, size_t{0xFFFF}, size_t{0x10000}, size_t{70001}}) {
    std::vector<ArenaChild> kids;
    for (size_t i = 0; i < n; ++i)
      kids.push_back(i % 3 == 2
                         ? ArenaChild::of_terminal(Lexeme{static_cast<uint32_t>(i), static_cast<uint32_t>(i + 2), 0, 1})
                         : ArenaChild::of_node(i));
    a.push_node(ArenaNode{}, {PackedAlt{kids, 0, n % 5}});
    lists.push_back(std::move(kids));
  }
  ParseArena snap = a.snapshot(__FILE__, __LINE__);
  a.push_node(ArenaNode{}, {PackedAlt{}});  // copies the shared pools
  for (const ParseArena* arena : {&a, &snap})
    for (size_t i = 0; i < lists.size(); ++i) {
      const StoredAlt* alt = arena->first_alt_of(*arena->node(i));
      ASSERT_NE(alt, nullptr);
      EXPECT_EQ(alt->children.size(), lists[i].size());
      EXPECT_EQ(alt->children.to_vector(), lists[i]);
      EXPECT_EQ(alt->alt, lists[i].size() % 5);
    }
}

// An item's child codes go into the arena as they are: they must read back
// as the same children as the decoded list stored the plain way, for
// generated lists of node ids and one-segment terminals of every flag,
// short, inline-sized, long (count beside the codes) and empty; the arenas
// account the same bytes. An escape is no plain code and is refused.
TEST(Arena, ChildCodesStoreAsDecodedChildren) {
  std::mt19937 rng(2024);
  ParseArena plain, coded;
  size_t made = 0;
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{9}, size_t{0xFFFF}, size_t{70001}}) {
    for (int round = 0; round < (n < 100 ? 50 : 1); ++round) {
      tavrel::engine::parse::parser::ItemChildren item;
      for (size_t i = 0; i < n; ++i) {
        const uint32_t r = rng();
        if (r % 2) {
          item.push_back(ArenaChild::of_node(r >> 2));
        } else {
          const uint32_t start = (r >> 3) & child_code::kStartMask;
          item.push_back(ArenaChild::of_terminal(Lexeme{start, start + 1, static_cast<uint8_t>((r >> 1) & 1),
                                                        static_cast<uint8_t>((r >> 2) & 1)}));
        }
      }
      const std::vector<ArenaChild> kids(item.begin(), item.end());
      ArenaNode node;
      node.status = NodeStatus::Extensible;
      const uint32_t alt = static_cast<uint32_t>(made % 7);
      EXPECT_EQ(plain.push_node(node, 3, alt, kids.data(), kids.size()), made);
      EXPECT_EQ(coded.push_node_codes(node, 3, alt, item.data(), item.size()), made);
      ++made;
    }
  }
  ParseArena snap = coded.snapshot(__FILE__, __LINE__);
  coded.push_node(ArenaNode{}, {PackedAlt{}});  // copies the shared pools
  EXPECT_EQ(plain.bytes() + sizeof(ArenaNode) + sizeof(StoredAlt), coded.bytes());
  for (const ParseArena* arena : {&coded, &snap})
    for (size_t id = 0; id < made; ++id) {
      const StoredAlt* want = plain.first_alt_of(*plain.node(id));
      const StoredAlt* got = arena->first_alt_of(*arena->node(id));
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(*got, *want) << "node " << id;
      EXPECT_EQ(got->children.to_vector(), want->children.to_vector()) << "node " << id;
    }
  const uint32_t escape = child_code::kTerminal | child_code::kEscape;
  EXPECT_THROW(coded.push_node_codes(ArenaNode{}, 0, 0, &escape, 1), std::logic_error);
}
