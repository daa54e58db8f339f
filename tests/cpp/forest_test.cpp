/*
 * Tests the forest helpers over ParseArena contents built by hand: how FusionAST nodes render as
 * trees, node_has_complete_alt, text_from_node and render_span. The helpers tok and node build
 * lexemes and arena nodes with defaults, and example joins two such nodes with a grammar loaded
 * from text, segments and one root. The tests cover which status, settledness, alternative and
 * child cases count as complete, surface text that leaves out incomplete tokens, a 200000-deep
 * chain, and random arenas where the fast completeness check must match
 * node_has_complete_alt_plain.
 */
#include <gtest/gtest.h>

#include <random>

#include "engine/grammar/spg.h"
#include "engine/structure/ast.h"

using namespace tavrel::engine::parse::arena;
using namespace tavrel::engine::structure::ast;
using tavrel::engine::grammar::Segment;
using tavrel::engine::grammar::SPG;

namespace {

// A lexeme one token wide, from i to i + 1, whose last field is 1 when complete and 0 otherwise;
// Completeness shows that a 0 there stops an alternative from counting as complete.
Lexeme tok(uint32_t i, bool complete = true) { return Lexeme{i, i + 1, 0, complete ? uint8_t(1) : uint8_t(0)}; }

// With the defaults, a node is Complete, settled and has evidence 0, so callers name only the
// fields a case changes.
ArenaNode node(size_t nt, uint32_t start, uint32_t end, size_t evidence = 0,
               NodeStatus status = NodeStatus::Complete, uint8_t settled = 1) {
  ArenaNode n;
  n.nt = nt;
  n.start = start;
  n.end = end;
  n.evidence = evidence;
  n.status = status;
  n.settled = settled;
  return n;
}

// The worked example: root nt0 (evidence 5) over the terminal a and a node
// nt1 (evidence 0) over the terminal b.
FusionAST example() {
  ParseArena a;
  // The inner node is pushed first, so its id already exists when the root's alternative points to
  // it, the same order a parse produces.
  size_t inner = a.push_node(node(1, 1, 2), {PackedAlt{{ArenaChild::of_terminal(tok(1))}, 1, 0}});
  size_t root = a.push_node(node(0, 0, 2, 5),
                            {PackedAlt{{ArenaChild::of_terminal(tok(0)), ArenaChild::of_node(inner)}, 0, 0}});
  auto g = SPG::load("B ::= 'b'\nA ::= 'a' B");
  EXPECT_TRUE(g.ok());
  // One segment per terminal, "a" and "b", and a single root; text_from_node later rebuilds "a b"
  // from these segments.
  return FusionAST(*g, a, {{"a", 0, 1, 0}, {"b", 2, 3, 1}}, {root}, "a b");
}

}  // namespace

TEST(Forest, TreeText) {
  FusionAST f = example();
  // Each nonterminal prints its index and evidence id, and each terminal prints its segment text,
  // nested with box-drawing branches.
  EXPECT_EQ(f.node(f.roots[0]).to_string(),
            "└─ nt0:EvidenceId(5)\n"
            "   ├─ a\n"
            "   └─ nt1:EvidenceId(0)\n"
            "      └─ b\n");
  // An id outside the arena still renders, as a single "?" leaf, rather than failing.
  EXPECT_EQ(f.node(99).to_string(), "└─ ?\n");
  // Below a caller's prefix, drawn as a middle child: the prefix on every
  // line, and a bar below the node.
  std::string sink = "x\n";
  // fmt_tree appends to sink, so the "x\n" already there is kept at the front of the output.
  f.node(f.roots[0]).fmt_tree(sink, "│  ", false);
  EXPECT_EQ(sink,
            "x\n"
            "│  ├─ nt0:EvidenceId(5)\n"
            "│  │  ├─ a\n"
            "│  │  └─ nt1:EvidenceId(0)\n"
            "│  │     └─ b\n");
  EXPECT_TRUE(f.is_complete());
  // The terminal texts are joined with the gap the segments leave between them, giving "a b".
  EXPECT_EQ(text_from_node(f.arena, f.segments, f.roots[0]), "a b");
}

TEST(Forest, Completeness) {
  ParseArena a;
  size_t partial = a.push_node(node(0, 0, 1, 0, NodeStatus::Partial), {PackedAlt{{ArenaChild::of_terminal(tok(0))}}});
  // Extensible but unsettled (last argument 0): not complete, unlike ext just below, which is
  // settled and has a complete terminal.
  size_t unsettled = a.push_node(node(0, 0, 1, 0, NodeStatus::Extensible, 0), {PackedAlt{}});
  size_t ext = a.push_node(node(0, 0, 1, 0, NodeStatus::Extensible), {PackedAlt{{ArenaChild::of_terminal(tok(0))}}});
  // An alternative with no children counts as complete, but a node with no alternatives at all
  // does not.
  size_t empty_alt = a.push_node(node(0, 0, 0), {PackedAlt{}});
  size_t no_alt = a.push_node(node(0, 0, 0), {});
  size_t over_partial = a.push_node(node(0, 0, 1), {PackedAlt{{ArenaChild::of_node(partial)}}});
  size_t prefix_tok = a.push_node(node(0, 0, 1), {PackedAlt{{ArenaChild::of_terminal(tok(0, false))}}});
  EXPECT_FALSE(node_has_complete_alt(a, partial));
  EXPECT_FALSE(node_has_complete_alt(a, unsettled));
  EXPECT_TRUE(node_has_complete_alt(a, ext));
  EXPECT_TRUE(node_has_complete_alt(a, empty_alt));
  EXPECT_FALSE(node_has_complete_alt(a, no_alt));
  // Incompleteness spreads upward: a Complete node whose only child is partial is not complete
  // either.
  EXPECT_FALSE(node_has_complete_alt(a, over_partial));
  EXPECT_FALSE(node_has_complete_alt(a, prefix_tok));
  // An id past the end of the arena answers false.
  EXPECT_FALSE(node_has_complete_alt(a, 1000));
}

TEST(Forest, SurfaceTextSkipsIncompleteTokens) {
  ParseArena a;
  size_t empty = a.push_node(node(0, 2, 2), {PackedAlt{}});
  // Children are a complete x, an empty node, an incomplete token and a lexeme spanning 1 to 9;
  // the text comes out as "x y", so the incomplete token adds nothing.
  size_t n = a.push_node(node(0, 0, 3), {PackedAlt{{ArenaChild::of_terminal(tok(0)), ArenaChild::of_node(empty),
                                                    ArenaChild::of_terminal(tok(1, false)),
                                                    ArenaChild::of_terminal(Lexeme{1, 9, 0, 1})}}});
  std::vector<Segment> segs{{"x", 0, 1, 0}, {"y", 2, 3, 1}};
  EXPECT_EQ(text_from_node(a, segs, n), "x y");
  EXPECT_EQ(render_span(0, 9, segs), "x y");
  // An empty span renders as an empty string.
  EXPECT_EQ(render_span(1, 1, segs), "");
}

TEST(Forest, DeepChainsAreIterative) {
  ParseArena a;
  size_t prev = a.push_node(node(0, 0, 1), {PackedAlt{{ArenaChild::of_terminal(tok(0))}}});
  // Each of the 200000 links wraps the previous node, so both calls below have to pass through
  // every level to reach the one complete terminal at the bottom.
  for (int i = 0; i < 200000; ++i) prev = a.push_node(node(0, 0, 1), {PackedAlt{{ArenaChild::of_node(prev)}}});
  std::vector<Segment> segs{{"x", 0, 1, 0}};
  EXPECT_TRUE(node_has_complete_alt(a, prev));
  EXPECT_EQ(text_from_node(a, segs, prev), "x");
}

// Random arenas of every node status, alternative count and child kind,
// mostly over earlier nodes (as a parse makes them) and at times over a
// later, missing or the same node: the answer is the walk's for every id,
// whichever way it is found.
TEST(Forest, CompletenessAgreesWithTheWalk) {
  std::mt19937 rng(5);
  const NodeStatus statuses[] = {NodeStatus::Complete, NodeStatus::Extensible, NodeStatus::Partial};
  for (int round = 0; round < 300; ++round) {
    ParseArena a;
    // Between 1 and 200 nodes per arena.
    const size_t count = 1 + rng() % 200;
    // Only in every fourth round can a child point at the node itself, a later node or an id past
    // the end.
    const bool forward = round % 4 == 3;
    for (size_t id = 0; id < count; ++id) {
      // One node in eight has no alternatives; the others have one to three.
      std::vector<PackedAlt> alts(rng() % 8 == 0 ? 0 : 1 + rng() % 3);
      for (PackedAlt& alt : alts) {
        for (size_t k = rng() % 4; k > 0; --k) {
          const unsigned pick = rng() % 10;
          // Node 0 takes only terminals, because rng() % id would divide by zero there; one
          // terminal in six is incomplete.
          if (pick < 3 || id == 0) alt.children.push_back(ArenaChild::of_terminal(tok(0, rng() % 6 != 0)));
          else if (forward && pick == 9) alt.children.push_back(ArenaChild::of_node(id + rng() % 3));
          else alt.children.push_back(ArenaChild::of_node(rng() % id));
        }
      }
      // Spans short and long next to the node count, so both ways answer.
      const uint32_t end = round % 2 ? 1 : static_cast<uint32_t>(count);
      // Partial is chosen about one time in eight, otherwise Complete or Extensible; one node in
      // ten is unsettled.
      a.push_node(node(0, 0, end, 0, statuses[rng() % 8 == 0 ? 2 : rng() % 2], rng() % 10 == 0 ? 0 : 1), alts);
    }
    // Ids run to count + 1, so the two ids past the end are compared too.
    for (size_t id = 0; id <= count + 1; ++id)
      ASSERT_EQ(node_has_complete_alt(a, id), node_has_complete_alt_plain(a, id)) << round << " " << id;
  }
}
