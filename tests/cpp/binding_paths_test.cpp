// Binding paths: routes from rule-bound nonterminals to bound symbols.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/grammar/spg.h"
#include "grammar_fixture.h"

namespace tavrel::engine::grammar {
namespace {

using path::GrammarPath;
using Paths = std::vector<GrammarPath>;

using testing::must_load;

Paths paths(const SPG& g, std::string_view binding, std::string_view rule) {
  EXPECT_TRUE(g.bindings);
  if (!g.bindings) return {};
  const auto* p = g.bindings->get(binding, rule);
  return p ? *p : Paths{};
}

TEST(BindingPaths, DirectChildren) {
  SPG g = must_load("E(add) ::= E[l] '+' T[r]\nT ::= 'x'");
  EXPECT_EQ(paths(g, "l", "add"), (Paths{{{0, 0}}}));
  EXPECT_EQ(paths(g, "r", "add"), (Paths{{{2, 0}}}));
  EXPECT_EQ(g.bindings->get("l", "nope"), nullptr);
  EXPECT_EQ(g.bindings->get("zz", "add"), nullptr);
}

TEST(BindingPaths, ThroughRulelessNonterminals) {
  SPG g = must_load("S(seq) ::= P\nP ::= '(' X[x] ')' | X[x]\nX ::= 'a'");
  EXPECT_EQ(paths(g, "x", "seq"), (Paths{{{0, 0}, {0, 1}}, {{0, 0}, {1, 0}}}));
}

TEST(BindingPaths, ShorterFirst) {
  SPG g = must_load("S(r) ::= A v[v] | v[v]\nA ::= v[v]\nv ::= 'v'");
  EXPECT_EQ(paths(g, "v", "r"), (Paths{{{0, 1}}, {{1, 0}}, {{0, 0}, {0, 0}}}));
}

TEST(BindingPaths, RuleBoundNonterminalIsABoundary) {
  SPG g = must_load("S(r) ::= B[b] C\nB(q) ::= 'b'[inner]\nC ::= B[c]");
  EXPECT_EQ(paths(g, "b", "r"), (Paths{{{0, 0}}}));
  EXPECT_EQ(paths(g, "c", "r"), (Paths{{{1, 0}, {0, 0}}}));
  EXPECT_EQ(g.bindings->get("inner", "r"), nullptr);
  EXPECT_EQ(paths(g, "inner", "q"), (Paths{{{0, 0}}}));
}

TEST(BindingPaths, RecursionStopsAtTheGuard) {
  SPG g = must_load("S(r) ::= L\nL ::= L ',' Y[y] | Y[y]\nY ::= 'y'");
  EXPECT_EQ(paths(g, "y", "r"), (Paths{{{0, 0}, {0, 1}}, {{0, 0}, {2, 0}}, {{0, 0}, {0, 0}, {0, 1}}}));
}

TEST(BindingPaths, SharedRuleMergesAndDepthIsCapped) {
  // Two nonterminals on one rule share one sorted list.
  SPG g = must_load("A(r) ::= 'a' x[x]\nB(r) ::= x[x]\nx ::= 'x'");
  EXPECT_EQ(paths(g, "x", "r"), (Paths{{{0, 0}}, {{1, 0}}}));

  // A chain of 20 rule-less nonterminals: only paths of at most 16 steps.
  std::string text = "S(r) ::= N0\n";
  for (int i = 0; i < 20; ++i) {
    text += "N" + std::to_string(i) + " ::= t[t] N" + std::to_string(i + 1) + "\n";
  }
  text += "t ::= 't'\n";
  g = must_load(text);
  Paths p = paths(g, "t", "r");
  ASSERT_EQ(p.size(), 15u);
  EXPECT_EQ(p.front().size(), 2u);
  EXPECT_EQ(p.back().size(), 16u);
}

TEST(BindingPaths, InsertKeepsSortedWithoutDuplicates) {
  binding::BindingMap m;
  m.insert("r", "b", {{1, 0}, {0, 0}});
  m.insert("r", "b", {{2, 0}});
  m.insert("r", "b", {{0, 3}});
  m.insert("r", "b", {{1, 0}, {0, 0}});
  m.insert("r", "b", {{0, 1}});
  EXPECT_EQ(*m.get("b", "r"), (Paths{{{0, 1}}, {{0, 3}}, {{2, 0}}, {{1, 0}, {0, 0}}}));
}

TEST(BindingPaths, WideRulelessLayersWithoutBindingsStayFast) {
  // Eight rule-less nonterminals that all reach each other: a walk through
  // them would try every ordering of their alternatives, but none of them
  // reaches a binding, so nothing below the rule's own children is visited.
  std::string text = "S(r) ::= A0[a] A1\n";
  for (int i = 0; i < 8; ++i) {
    text += "A" + std::to_string(i) + " ::=";
    for (int j = 0; j < 8; ++j) text += std::string(j ? " |" : "") + " A" + std::to_string(j) + " 'x'";
    text += "\n";
  }
  const auto t0 = std::chrono::steady_clock::now();
  SPG g = must_load(text);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
  EXPECT_EQ(paths(g, "a", "r"), (Paths{{{0, 0}}}));
  EXPECT_EQ(g.bindings->entries().at("r").size(), 1u);
}

TEST(BindingPaths, AstronomicalWalksFailInsteadOfHanging) {
  // Ten rule-less nonterminals whose ten alternatives each bind and lead to
  // another: the distinct paths of up to 16 steps number about 10^16.
  std::string text = "S(r) ::= N0\n";
  for (int i = 0; i < 10; ++i) {
    text += "N" + std::to_string(i) + " ::=";
    for (int j = 0; j < 10; ++j) text += std::string(j ? " |" : "") + " N" + std::to_string(j) + "[x]";
    text += "\n";
  }
  const auto t0 = std::chrono::steady_clock::now();
  auto r = SPG::load(text);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60));  // sanitizer builds are slow
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "binding paths exceed the enumeration limit");

  std::vector<load::ProductionEntry> entries;
  entries.push_back({"S", "r", {{load::Sym{load::Sym::Kind::Nonterminal, "N0", std::nullopt}}}});
  for (int i = 0; i < 10; ++i) {
    load::ProductionEntry e{"N" + std::to_string(i), std::nullopt, {}};
    for (int j = 0; j < 10; ++j) e.alternatives.push_back({{load::Sym::Kind::Nonterminal, "N" + std::to_string(j), "x"}});
    entries.push_back(std::move(e));
  }
  auto a = SPG::assemble(std::move(entries), {}, {}, std::nullopt, std::nullopt);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "binding paths exceed the enumeration limit");
}

}  // namespace
}  // namespace tavrel::engine::grammar
