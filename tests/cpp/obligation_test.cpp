// Obligations: creation per alternative, the two path filters, pruning and
// resolution by completed children.
#include "semantics/obligation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>

#include "engine/grammar/spg.h"

namespace tavrel::semantics::obligation {
namespace {

using engine::grammar::Production;
using engine::grammar::SPG;
using engine::grammar::Symbol;
using engine::parse::arena::ArenaNode;
using engine::parse::arena::BindingStatus;
using engine::parse::arena::NodeStatus;

Symbol N(std::string n, std::optional<std::string> b = std::nullopt) { return Symbol::nonterminal(n, b); }
Symbol T(std::string_view t) { return Symbol::terminal(regex::Regex::literal(t)); }

// S(r) ::= A[a] '+' B[b] | B[b] ;  A ::= 'x' | 'y' | 'z' ;  B ::= 'w' ;  E (no alternatives)
// with hand-set paths: a -> (0,0); b -> (2,0), (0,1), (0,1)(1,2).
SPG grammar() {
  SPG g;
  g.add_production("S", Production{{N("A", "a"), T("+"), N("B", "b")}});
  g.add_production("S", Production{{N("B", "b")}});
  for (auto t : {"x", "y", "z"}) g.add_production("A", Production{{T(t)}});
  g.add_production("B", Production{{T("w")}});
  g.nonterminals.push_back("E");
  EXPECT_TRUE(g.bind_nt_rule("S", "r").ok());
  auto rule = typing::rule::TypingRule::new_("Γ ⊢ a : ?t, Γ ⊢ b : ?t, Γ ⊢ c : ?t", "?t", "r");
  EXPECT_TRUE(rule.ok());
  g.rules.emplace("r", *rule);
  g.bindings.emplace();
  g.bindings->insert("r", "a", {{0, 0}});
  g.bindings->insert("r", "b", {{2, 0}});
  g.bindings->insert("r", "b", {{0, 1}});
  g.bindings->insert("r", "b", {{0, 1}, {1, 2}});
  return g;
}

Obligation named(const Obligations& o, std::string_view n) {
  const auto p = o.find(n);
  EXPECT_TRUE(p.has_value()) << n;
  return p ? p->value() : Obligation{};
}

TEST(Obligations, CreateKeepsPathsOfTheAlternative) {
  SPG g = grammar();
  Obligations o0 = Obligations::create(g, 0, 0);
  ASSERT_EQ(o0.size(), 2u);  // c has no paths, so no obligation
  EXPECT_EQ(named(o0, "a").paths, (std::vector<GrammarPath>{{{0, 0}}}));
  EXPECT_EQ(named(o0, "b").paths, (std::vector<GrammarPath>{{{2, 0}}}));
  EXPECT_TRUE(named(o0, "b").pending());
  Obligations o1 = Obligations::create(g, 0, 1);
  ASSERT_EQ(o1.size(), 1u);
  EXPECT_EQ(named(o1, "b").paths, (std::vector<GrammarPath>{{{0, 1}}, {{0, 1}, {1, 2}}}));

  EXPECT_TRUE(Obligations::create(g, 1, 0).empty());  // A has no rule
  EXPECT_TRUE(Obligations::create(g, 0, 2).empty());  // no such alternative
  EXPECT_TRUE(Obligations::create(g, 9, 0).empty());
  SPG nob = grammar();
  nob.bindings.reset();
  EXPECT_TRUE(Obligations::create(nob, 0, 0).empty());
  SPG norule = grammar();
  norule.nt_rules["S"] = "missing";
  EXPECT_TRUE(Obligations::create(norule, 0, 0).empty());
}

TEST(Obligations, StepAndSeedFilters) {
  SPG g = grammar();
  Obligations o1 = Obligations::create(g, 0, 1);
  Obligations down = o1.step(0, 1);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].paths, (std::vector<GrammarPath>{{}, {{1, 2}}}));
  // The empty path survives every seed; the step (1, 2) only alternative 2.
  EXPECT_EQ(down.for_seed(0)[0].paths, (std::vector<GrammarPath>{{}}));
  EXPECT_EQ(down.for_seed(2)[0].paths, (std::vector<GrammarPath>{{}, {{1, 2}}}));
  // A path that is already empty does not step further.
  EXPECT_TRUE(down.for_seed(0).step(0, 0).empty());
  EXPECT_TRUE(o1.step(0, 0).empty());
  EXPECT_TRUE(o1.step(1, 1).empty());
  // Lexeme and evidence travel with the obligation.
  Obligations r = o1;
  r.set_lexeme(0, Lexeme{1, 2, 0, 1});
  r.set_evidence(0, 5);
  Obligations rs = r.step(0, 1);
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(rs[0].lexeme, (Lexeme{1, 2, 0, 1}));
  EXPECT_EQ(rs[0].evidence, 5u);
}

TEST(Obligations, PruneChoosesReachableAlternatives) {
  SPG g = grammar();
  auto sorted = [](std::vector<std::pair<size_t, size_t>> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  using Pairs = std::vector<std::pair<size_t, size_t>>;
  EXPECT_EQ(Obligations().prune(1, g), (Pairs{{1, 0}, {1, 1}, {1, 2}}));
  Obligations down = Obligations::create(g, 0, 1).step(0, 1);  // paths [], [(1,2)]
  EXPECT_EQ(sorted(down.prune(1, g)), (Pairs{{1, 2}}));
  Obligations only_empty = down.for_seed(0);
  EXPECT_EQ(only_empty.prune(1, g), (Pairs{{1, 0}, {1, 1}, {1, 2}}));
  // Alternative indices past the nonterminal's last are left out.
  EXPECT_EQ(down.prune(2, g), (Pairs{{2, 0}}));
  EXPECT_TRUE(Obligations().prune(3, g).empty());  // E has no alternatives
  EXPECT_TRUE(Obligations().prune(7, g).empty());
}

TEST(Obligations, ResolveByCompletedChild) {
  SPG g = grammar();
  Obligations o = Obligations::create(g, 0, 0);
  ArenaNode partial;
  partial.start = 0;
  partial.end = 1;
  partial.status = NodeStatus::Partial;
  partial.evidence = 4;
  o.resolve_nonterminal(0, 0, partial);
  const Obligation a = named(o, "a");
  ASSERT_FALSE(a.pending());
  EXPECT_EQ(*a.lexeme, (Lexeme{0, 1, 1, 0}));
  EXPECT_EQ(a.evidence, 4u);
  EXPECT_TRUE(named(o, "b").pending());

  // A resolved obligation stays as it is.
  ArenaNode other;
  other.start = 5;
  other.end = 6;
  other.evidence = 9;
  other.set_binding("a", BindingStatus::resolved(Lexeme{5, 6, 0, 1}, 9));
  o.resolve_nonterminal(0, 0, other);
  EXPECT_EQ(*named(o, "a").lexeme, (Lexeme{0, 1, 1, 0}));

  // By name through the child's binding map; pending entries change nothing.
  ArenaNode deep;
  deep.start = 2;
  deep.end = 4;
  deep.set_binding("b", BindingStatus::pending(0));
  o.resolve_nonterminal(1, 0, deep);
  EXPECT_TRUE(named(o, "b").pending());
  deep.set_binding("b", BindingStatus::resolved(Lexeme{3, 4, 1, 1}, 7));
  o.resolve_nonterminal(1, 0, deep);
  EXPECT_EQ(*named(o, "b").lexeme, (Lexeme{3, 4, 1, 1}));
  EXPECT_EQ(named(o, "b").evidence, 7u);

  // Status to flags: complete (0,1), extensible (1,1).
  for (auto [st, ext, comp] : {std::tuple{NodeStatus::Complete, 0, 1}, std::tuple{NodeStatus::Extensible, 1, 1}}) {
    Obligations fresh = Obligations::create(g, 0, 0);
    ArenaNode n;
    n.status = st;
    fresh.resolve_nonterminal(2, 0, n);
    EXPECT_EQ(named(fresh, "b").lexeme->extensible, ext);
    EXPECT_EQ(named(fresh, "b").lexeme->complete, comp);
  }
}

// Lists of one shape step alike, so a step reuses the shape an earlier step
// of that shape made: whatever the lists' spans and evidence, in any order,
// steps of steps too, and after the list that made the shape is gone, it
// gives what building the list afresh gives.
TEST(ObligationPaths, RepeatedStepsAgreeWithPlainPath) {
  std::mt19937 rng(23);
  const char* names[] = {"a", "b", "t"};
  auto route = [&] {
    GrammarPath p;
    for (size_t k = rng() % 4; k > 0; --k) p.emplace_back(rng() % 3, rng() % 2);
    return p;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<Obligation> plain;
    for (size_t i = rng() % 5; i > 0; --i) {
      std::vector<GrammarPath> routes;
      for (size_t k = rng() % 3; k > 0; --k) routes.push_back(route());
      plain.push_back(Obligation{std::nullopt, names[rng() % 3], routes, std::nullopt});
    }
    std::vector<Obligations> lists;
    {
      Obligations first(plain);
      for (int c = 0; c < 4; ++c) {
        Obligations copy = first;
        if (!plain.empty() && c > 0) copy.set_lexeme(rng() % plain.size(), Lexeme{uint32_t(c), 9, 1, 1});
        if (!plain.empty() && c > 1) copy.set_evidence(rng() % plain.size(), c * 10);
        lists.push_back(copy);
      }
    }
    for (int k = 0; k < 12; ++k) {
      const Obligations& list = lists[rng() % lists.size()];
      const size_t pos = rng() % 3, alt = rng() % 2, pos2 = rng() % 3, alt2 = rng() % 2;
      const Obligations once = list.step(pos, alt);
      ASSERT_EQ(once.values(), list.step_plain(pos, alt).values()) << "round " << round;
      ASSERT_EQ(once.step(pos2, alt2).values(), once.step_plain(pos2, alt2).values()) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace tavrel::semantics::obligation

namespace tavrel::semantics::obligation {
namespace {

// The inline summary of one-step routes answers as a walk over every route
// does, for none, one or several one-step routes among longer ones.
TEST(ObligationPaths, StepSummaryAgreesWithTheRoutes) {
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    std::vector<GrammarPath> routes;
    const size_t n = rng() % 5;
    for (size_t i = 0; i < n; ++i) {
      GrammarPath p;
      const size_t len = rng() % 3;
      for (size_t k = 0; k < len; ++k) p.emplace_back(rng() % 3, rng() % 3);
      if (round % 50 == 0 && len == 1) p[0].first = size_t{1} << 40;  // past the inline width
      routes.push_back(p);
    }
    const PathList list(routes);
    ASSERT_EQ(list.list(), routes);
    for (size_t pos : {size_t{0}, size_t{1}, size_t{2}, size_t{1} << 40})
      for (size_t alt = 0; alt < 3; ++alt) {
        const bool plain = std::any_of(routes.begin(), routes.end(), [&](const GrammarPath& p) {
          return p.size() == 1 && p[0] == engine::path::Step{pos, alt};
        });
        EXPECT_EQ(list.has_step(pos, alt), plain) << "round " << round << " step " << pos << "," << alt;
      }
  }
}

// Resolving on a copy leaves the original as it was, and shares the list
// when nothing resolves.
TEST(ObligationPaths, ResolvedLeavesTheOriginal) {
  Obligations o({Obligation{std::nullopt, "a", {{{0, 0}}}, std::nullopt},
                 Obligation{std::nullopt, "b", {{{2, 0}}}, std::nullopt}});
  ArenaNode node;
  node.start = 3;
  node.end = 5;
  node.evidence = 9;
  const Obligations r = o.resolved(2, 0, node);
  EXPECT_TRUE(o[1].pending());
  EXPECT_EQ(r[1].lexeme, (Lexeme{3, 5, 0, 1}));
  EXPECT_EQ(r[1].evidence, 9u);
  EXPECT_TRUE(r[0].pending());
  const Obligations same = o.resolved(1, 0, node);
  EXPECT_TRUE(same.shares(o));
}

// The shared-block list agrees with a plain vector of obligations changed
// one by one, over generated lists: resolution (by route and by the
// child's bindings, repeated names included), the seed and step filters,
// setting spans, and copies taken before a change keep their values.
TEST(ObligationPaths, BlockListAgreesWithPlainObligations) {
  std::mt19937 rng(11);
  const char* names[] = {"a", "b", "t", "tail"};
  auto route = [&] {
    GrammarPath p;
    const size_t len = rng() % 3;
    for (size_t k = 0; k < len; ++k) p.emplace_back(rng() % 3, rng() % 2);
    return p;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<Obligation> plain;
    const size_t n = rng() % 5;
    for (size_t i = 0; i < n; ++i) {
      std::vector<GrammarPath> routes;
      for (size_t k = rng() % 3; k > 0; --k) routes.push_back(route());
      Obligation o{std::nullopt, names[rng() % 4], routes, std::nullopt};
      if (rng() % 4 == 0) o.lexeme = Lexeme{1, 2, 0, 1}, o.evidence = rng() % 9;
      plain.push_back(o);
    }
    Obligations list(plain);
    ASSERT_EQ(list.values(), plain);
    for (int change = 0; change < 6; ++change) {
      const Obligations before = list;
      const std::vector<Obligation> plain_before = plain;
      const size_t pos = rng() % 3, alt = rng() % 2;
      if (change % 3 == 2 && n > 0) {
        const size_t i = rng() % n;
        const Lexeme l{static_cast<uint32_t>(change), 9, 1, 1};
        list.set_lexeme(i, l);
        plain[i].lexeme = l;
      } else {
        ArenaNode node;
        node.start = static_cast<uint32_t>(round);
        node.end = node.start + 1 + change;
        node.evidence = 3 + change;
        node.status = static_cast<NodeStatus>(rng() % 3);
        for (const char* name : names)
          if (rng() % 3 == 0)
            node.set_binding(
                name, rng() % 2 ? BindingStatus::pending(1) : BindingStatus::resolved(Lexeme{4, 7, 0, 1}, rng() % 5));
        bool any = false;
        for (Obligation& o : plain) any = o.resolve(pos, alt, node) || any;
        list = list.resolved(pos, alt, node);
        EXPECT_EQ(list.shares(before), !any);
      }
      ASSERT_EQ(list.values(), plain) << "round " << round << " change " << change;
      ASSERT_EQ(before.values(), plain_before);
      std::vector<Obligation> seeded, stepped;
      for (const Obligation& o : plain) {
        if (auto k = o.for_seed(alt)) seeded.push_back(*k);
        if (auto k = o.step(pos, alt)) stepped.push_back(*k);
      }
      EXPECT_EQ(list.for_seed(alt).values(), seeded);
      EXPECT_EQ(list.step(pos, alt).values(), stepped);
      EXPECT_EQ(list == Obligations(plain), true);
    }
  }
}

}  // namespace
}  // namespace tavrel::semantics::obligation
