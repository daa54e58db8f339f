/*
 * Checks how `completeness` classifies a grammar spec: Syntactic when it has no typing rules,
 * Inhabited when a universal rule reaches the ascribed child, and otherwise Sound with the list of
 * sorts left open. `judge` loads a spec text with `SPG::load` and classifies it. Most tests append
 * one Var rule to `kApp`, whose `app` rule ascribes 'Int' to a Var child. The appended rule
 * decides whether Var counts as universal.
 */
#include <gtest/gtest.h>

#include "engine/grammar/spg.h"
#include "typing/complete.h"

using tavrel::engine::grammar::SPG;
using tavrel::typing::complete::completeness;
using tavrel::typing::complete::RealizabilityClass;
using Kind = RealizabilityClass::Kind;

namespace {

// A load failure fails the expectation and prints the spec with the loader's error. A default
// class is then returned, so the caller's comparison still runs.
RealizabilityClass judge(std::string_view spec) {
  auto g = SPG::load(spec);
  EXPECT_TRUE(g.ok()) << spec << "\n" << (g.ok() ? "" : g.error());
  return g.ok() ? completeness(*g) : RealizabilityClass{};
}

// Builds the expected Sound verdict. In TerminalSortsAndOrder the expected sorts are written in
// byte order: "B", then "E[t]", then "a", then "b".
RealizabilityClass sound(std::vector<std::string> sorts) { return {Kind::Sound, std::move(sorts)}; }
const RealizabilityClass kInhabited{Kind::Inhabited, {}};

// `app` ascribes a type to the Var under binding v.
constexpr std::string_view kApp =
    "E(app) ::= Var[v]\n"
    "\n"
    "Γ ⊢ v : 'Int'\n"
    "--- (app)\n"
    "'Int'\n"
    "\n";

// A spec without any typing rule and an empty SPG both come out Syntactic.
TEST(Completeness, WithoutRulesIsSyntactic) {
  EXPECT_EQ(judge("E(undefined) ::= 'x'\n").kind, Kind::Syntactic);
  EXPECT_EQ(completeness(SPG{}).kind, Kind::Syntactic);
}

TEST(Completeness, UniversalRuleMakesInhabited) {
  // A fresh variable, ⊤, Any and an empty conclusion each make the Var rule universal. The Var
  // child that `app` ascribes is then inhabited.
  for (std::string_view conclusion : {"?a", "⊤", "Any", ""}) {
    std::string spec = std::string(kApp) + "Var(var) ::= 'x' 'y'\n\n--- (var)\n" + std::string(conclusion) + "\n";
    EXPECT_EQ(judge(spec), kInhabited) << conclusion;
  }
}

TEST(Completeness, DisqualifiedRulesLeaveSorts) {
  // Each Var rule has one feature that keeps it from counting as universal, so Var is the only
  // sort reported.
  const std::string_view var_rules[] = {
      "Var(var) ::= 'x'\n\n--- (var)\n'Int'\n",                          // concrete type
      "Var(var) ::= 'x'\n\n--- (var)\nΓ(v)\n",                           // a lookup
      "Var(var) ::= 'x'\n\n--- (var)\nΓ → Γ[y:?a] ⊢ ?a\n",               // an output extension
      "Var(var) ::= 'x'[n]\n\nn ∈ Γ\n--- (var)\n?a\n",                   // a membership premise
      "Var(var) ::= 'x'\n\n?a = ?b\n--- (var)\n?a\n",                    // an equality premise
      "Var(var) ::= 'x' | Var[w] 'x'\n\nΓ ⊢ w : ?a\n--- (var)\n?a\n",  // needs itself
      "Var(var) ::=\n\n--- (var)\n?a\n",                                 // no productions
  };
  for (std::string_view var : var_rules) {
    EXPECT_EQ(judge(std::string(kApp) + std::string(var)), sound({"Var"})) << var;
  }
}

TEST(Completeness, UniversalThroughPremisesAndTransparency) {
  const std::string_view universal_var = "Var(var) ::= 'x'\n\n--- (var)\n?a\n\n";
  // A rule whose premises ascribe only universal children.
  EXPECT_EQ(judge(std::string(kApp) + std::string(universal_var) +
                  "P(p) ::= Var[v] '!'\n\nΓ ⊢ v : ?a\n--- (p)\n?a\n\n"
                  "Q(q) ::= P[p]\n\nΓ ⊢ p : 'Int'\n--- (q)\n'Int'\n"),
            kInhabited);
  // A rule-less nonterminal wrapping one universal nonterminal.
  const std::string wrap = "E(app) ::= W[v]\n\nΓ ⊢ v : 'Int'\n--- (app)\n'Int'\n\n" + std::string(universal_var);
  // A rule-less W whose one production is a single nonterminal between unbound terminals passes
  // Var's universality through.
  EXPECT_EQ(judge(wrap + "W ::= '(' Var ')'\n"), kInhabited);
  // Two nonterminals, or one bound terminal, stop W from passing Var through, so W is reported as
  // the open sort.
  EXPECT_EQ(judge(wrap + "W ::= Var Var\n"), sound({"W"}));
  EXPECT_EQ(judge(wrap + "W ::= Var 'x'[t]\n"), sound({"W"}));  // a bound terminal
}

// The bound terminals t of E show up as the sort "E[t]". The nonterminals bound to s show up under
// their own names.
TEST(Completeness, TerminalSortsAndOrder) {
  EXPECT_EQ(judge("E(app) ::= 'x'[t] | 'y'[t] | b[s] | B[s] | a[s]\n"
                  "a ::= 'a'\nb ::= 'b'\nB ::= 'B'\n\n"
                  "Γ ⊢ t : ?a, Γ ⊢ s : ?a, x ∈ Γ\n--- (app)\n?a\n"),
            sound({"B", "E[t]", "a", "b"}));
}

}  // namespace
