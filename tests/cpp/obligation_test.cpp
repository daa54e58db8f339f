// Obligations: creation per alternative, the route summaries, and the
// block that copies share.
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

Symbol N(std::string n, std::optional<std::string> b = std::nullopt) { return Symbol::nonterminal(n, b); }
Symbol T(std::string_view t) { return Symbol::terminal(regex::Regex::literal(t)); }

// S(r) ::= A[a] '+' B[b] | B[b] ;  A ::= 'x' | 'y' | 'z' ;  B ::= 'w' ;  E (no alternatives)
// with hand-set paths: a -> (0,0); b -> (2,0), (0,1), (0,1)(1,2); v -> (0,0).
// The rule reads c, which has no paths, and looks v up in the context.
SPG grammar() {
  SPG g;
  g.add_production("S", Production{{N("A", "a"), T("+"), N("B", "b")}});
  g.add_production("S", Production{{N("B", "b")}});
  for (auto t : {"x", "y", "z"}) g.add_production("A", Production{{T(t)}});
  g.add_production("B", Production{{T("w")}});
  g.nonterminals.push_back("E");
  EXPECT_TRUE(g.bind_nt_rule("S", "r").ok());
  auto rule = typing::rule::TypingRule::new_("Γ ⊢ b : ?t, Γ ⊢ a : ?t, Γ ⊢ c : ?t", "Γ(v)", "r");
  EXPECT_TRUE(rule.ok());
  g.rules.emplace("r", *rule);
  g.bindings.emplace();
  g.bindings->insert("r", "a", {{0, 0}});
  g.bindings->insert("r", "b", {{2, 0}});
  g.bindings->insert("r", "b", {{0, 1}});
  g.bindings->insert("r", "b", {{0, 1}, {1, 2}});
  g.bindings->insert("r", "v", {{0, 0}});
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
  // c has no paths, so no obligation; v is only looked up in the context,
  // and is read all the same. In name order.
  ASSERT_EQ(o0.size(), 3u);
  EXPECT_EQ(o0[0].name, "a");
  EXPECT_EQ(o0[1].name, "b");
  EXPECT_EQ(o0[2].name, "v");
  EXPECT_EQ(named(o0, "a").paths, (std::vector<GrammarPath>{{{0, 0}}}));
  EXPECT_EQ(named(o0, "b").paths, (std::vector<GrammarPath>{{{2, 0}}}));
  EXPECT_TRUE(named(o0, "b").pending());
  EXPECT_FALSE(o0.rid());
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

// The inline summaries of the routes answer as a walk over every route
// does: one-step routes (none, one, several among longer ones) and routes
// of two or more steps into a child.
TEST(ObligationPaths, StepSummariesAgreeWithTheRoutes) {
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    std::vector<GrammarPath> routes;
    const size_t n = rng() % 5;
    for (size_t i = 0; i < n; ++i) {
      GrammarPath p;
      const size_t len = rng() % 4;
      for (size_t k = 0; k < len; ++k) p.emplace_back(rng() % 3, rng() % 3);
      if (round % 50 == 0 && len == 1) p[0].first = size_t{1} << 40;  // past the inline width
      routes.push_back(p);
    }
    const PathList list(routes);
    ASSERT_EQ(list.list(), routes);
    for (size_t pos : {size_t{0}, size_t{1}, size_t{2}, size_t{1} << 40})
      for (size_t alt = 0; alt < 3; ++alt) {
        const engine::path::Step step{pos, alt};
        const bool one = std::any_of(routes.begin(), routes.end(),
                                     [&](const GrammarPath& p) { return p.size() == 1 && p[0] == step; });
        const bool into = std::any_of(routes.begin(), routes.end(),
                                      [&](const GrammarPath& p) { return p.size() >= 2 && p[0] == step; });
        EXPECT_EQ(list.has_step(pos, alt), one) << "round " << round << " step " << pos << "," << alt;
        EXPECT_EQ(list.enters(pos, alt), into) << "round " << round << " step " << pos << "," << alt;
      }
  }
}

// The shared-block list agrees with a plain vector of obligations changed
// one by one, over generated lists: resolution, spans, evidence and the
// rule instance; copies taken before a change keep their values, and a
// list no one changed stays shared.
TEST(ObligationPaths, BlockListAgreesWithPlainObligations) {
  std::mt19937 rng(11);
  const char* names[] = {"a", "b", "t", "tail"};
  for (int round = 0; round < 300; ++round) {
    std::vector<Obligation> plain;
    const size_t n = rng() % 5;
    for (size_t i = 0; i < n; ++i) {
      std::vector<GrammarPath> routes;
      for (size_t k = rng() % 3; k > 0; --k) routes.push_back(GrammarPath(1 + rng() % 2, {rng() % 3, rng() % 2}));
      Obligation o{std::nullopt, names[rng() % 4], routes, std::nullopt};
      if (rng() % 4 == 0) o.lexeme = Lexeme{1, 2, 0, 1}, o.evidence = rng() % 9, o.deep = rng() % 2;
      plain.push_back(o);
    }
    Obligations list(plain);
    std::optional<uint64_t> rid;
    ASSERT_EQ(list.values(), plain);
    for (int change = 0; change < 6; ++change) {
      const Obligations before = list;
      const std::vector<Obligation> plain_before = plain;
      const std::optional<uint64_t> rid_before = rid;
      const size_t kind = rng() % 4;
      if (kind == 3) {
        rid = 100 + round;
        list.set_rid(*rid);
      } else if (n > 0) {
        const size_t i = rng() % n;
        const Lexeme l{static_cast<uint32_t>(change), 9, static_cast<uint8_t>(rng() % 2), 1};
        if (kind == 0) {
          list.set_lexeme(i, l);
          plain[i].lexeme = l;
        } else if (kind == 1) {
          list.set_evidence(i, change);
          plain[i].evidence = change;
        } else {
          const bool deep = rng() % 2;
          const std::optional<size_t> ev = rng() % 2 ? std::optional<size_t>(change + 3) : std::nullopt;
          list.resolve(i, l, ev, deep);
          plain[i] = Obligation{ev, plain[i].name, plain[i].paths, l, deep};
        }
      } else {
        continue;
      }
      ASSERT_EQ(list.values(), plain) << "round " << round << " change " << change;
      ASSERT_EQ(list.rid(), rid);
      ASSERT_FALSE(list.shares(before));
      ASSERT_EQ(before.values(), plain_before);
      ASSERT_EQ(before.rid(), rid_before);
      Obligations again(plain);
      if (rid) again.set_rid(*rid);
      EXPECT_TRUE(list == again);
      const Obligations copy = list;
      EXPECT_TRUE(copy.shares(list));
    }
  }
}

// A rule instance can be set on an item without obligations.
TEST(ObligationPaths, RuleInstanceWithoutObligations) {
  Obligations none;
  Obligations with = none;
  with.set_rid(42);
  EXPECT_EQ(with.rid(), 42u);
  EXPECT_TRUE(with.empty());
  EXPECT_FALSE(none.rid());
  EXPECT_FALSE(with == none);
}

}  // namespace
}  // namespace tavrel::semantics::obligation
