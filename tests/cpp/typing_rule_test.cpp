/*
 * Checks how typing rules are parsed from a comma-separated premise text and a conclusion text,
 * and how they print back. Each premise becomes one judgment (ascription, membership or equality)
 * plus a setting of bracketed context extensions. Errors are compared as exact strings. The later
 * tests cover how a rule prints as a single premise or as a bar layout, the order in which
 * `type_exprs` visits types, and the names `used_bindings` collects.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "rule_fixture.h"
#include "typing/rule.h"

using namespace tavrel::typing::rule;
using tavrel::typing::types::TypeExpr;

namespace {

// Expected values are parsed `TypeExpr`s rather than text, so comparisons do not depend on spacing
// or printing.
TypeExpr ty(std::string_view text) { return *TypeExpr::parse(text); }

using tavrel::testing::make_rule;

TEST(TypingRule, Premises) {
  EXPECT_TRUE(make_rule("", "?a").premises.empty());
  // Blank pieces between commas are skipped rather than rejected, so an all-blank list yields zero
  // premises.
  EXPECT_TRUE(make_rule(" , ,  ", "?a").premises.empty());

  // One premise of each kind. The last shows that spaces are allowed inside a bracket, as in `[y :
  // Int]`, and that extensions chain in order.
  TypingRule r = make_rule("Γ ⊢ e1 : ?a, x ∈ Γ, ?a = ?b -> ?c, Γ[x:?a][y : Int] ⊢ e2 : ?b", "?c", "mix");
  ASSERT_EQ(r.premises.size(), 4u);
  EXPECT_EQ(r.premises[0].judgment, (Judgment{Ascription{"e1", ty("?a")}}));
  // A bare `Γ` before `⊢`, with no brackets, gives an empty setting.
  EXPECT_TRUE(r.premises[0].setting.empty());
  EXPECT_EQ(r.premises[1].judgment, (Judgment{Membership{"x"}}));
  EXPECT_EQ(r.premises[2].judgment, (Judgment{Equality{ty("?a"), ty("?b -> ?c")}}));
  EXPECT_EQ(r.premises[3].setting, (Setting{{"x", ty("?a")}, {"y", ty("Int")}}));
  EXPECT_EQ(r.name, "mix");

  auto empty_term = RuleParser::parse_premise("Γ ⊢ : τ");
  ASSERT_TRUE(empty_term.ok());
  // A missing term between `⊢` and `:` is accepted as an empty term rather than reported as an
  // error.
  EXPECT_EQ(std::get<Ascription>(empty_term->judgment).term, "");
  // "⊢" is tried before the inclusion test.
  auto asc = RuleParser::parse_premise("Γ ⊢ x : a <= b");
  ASSERT_TRUE(asc.ok());
  EXPECT_EQ(std::get<Ascription>(asc->judgment).ty, ty("a <= b"));
  // The context name is not compared with Γ.
  EXPECT_TRUE(RuleParser::parse_premise("x ∈ Δ").ok());
  EXPECT_TRUE(RuleParser::parse_premise("Δ ⊢ x : ?a").ok());
}

// The conclusion is always the valid `?a`, so each error comes from the premise list. Type-parser
// errors such as empty holes or unterminated literals are passed up unchanged, with no premise
// prefix.
TEST(TypingRule, PremiseErrors) {
  const std::pair<std::string, std::string> cases[] = {
      {"Γ ⊢ x : ?a, ?b", "unrecognized premise '?b': expected 'x ∈ Γ', 'Γ ⊢ b : τ', or 'τ₁ = τ₂'"},
      {"x ∈", "invalid membership premise: 'x ∈'"},
      {" ∈ Γ ", "invalid membership premise: '∈ Γ'"},
      {"Γ ⊢  x ", "invalid ascription: expected 'term : type', got 'x'"},
      {"a <= b", "inclusion premise 'a <= b': there is no subtyping; every relation is unification (=)"},
      {"a ⊆ b", "inclusion premise 'a ⊆ b': there is no subtyping; every relation is unification (=)"},
      {"⊢ e : τ", "invalid setting: expected a context name"},
      {"[x:τ] ⊢ e : τ", "invalid setting '[x:τ]': expected a context name before '['"},
      {"Γ[x:τ ⊢ e : τ", "invalid setting 'Γ[x:τ': malformed extension '[x:τ'"},
      {"Γ[x:τ]y ⊢ e : τ", "invalid setting 'Γ[x:τ]y': malformed extension 'y'"},
      {"Γ[x] ⊢ e : τ", "invalid setting 'Γ[x]': extension 'x' has no ':'"},
      {"Γ[:τ] ⊢ e : τ", "invalid setting 'Γ[:τ]': empty binder in ':τ'"},
      {"Γ[x:?] ⊢ e : τ", "empty hole in '?'"},
      {"Γ ⊢ e : 'x", "unterminated literal in ''x'"},
      {"f(x) = ?", "unknown form f(…)"},  // the left side fails first
      {"?a = ?", "empty hole in '?'"},
  };
  for (const auto& [text, want] : cases) {
    auto r = TypingRule::new_(text, "?a", "r");
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), want) << text;
  }
}

TEST(TypingRule, Settings) {
  auto s = RuleParser::parse_extensions("  Γ  ");
  ASSERT_TRUE(s.ok());
  EXPECT_TRUE(s->empty());
  s = RuleParser::parse_extensions("Γ [a:?x]  [ b : ?y ]");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(*s, (Setting{{"a", ty("?x")}, {"b", ty("?y")}}));
  // An empty text fails the same way as a premise with nothing before `⊢`.
  EXPECT_EQ(RuleParser::parse_extensions("").error(), "invalid setting: expected a context name");
}

// Extensions are taken only from the right side of `→` or `->`. Without an arrow, as in `Γ[x:?a] ⊢
// ?a`, or with a bare type, the extension list is empty.
TEST(TypingRule, Conclusions) {
  struct Case {
    std::string text;
    std::string type;
    Setting ext;
  };
  const Case cases[] = {
      {"Γ → Γ[x:?a] ⊢ ?a", "?a", {{"x", ty("?a")}}},
      {"Γ -> Γ[x:?a] ⊢ ?a", "?a", {{"x", ty("?a")}}},
      {"Γ[x:?a] ⊢ ?a", "?a", {}},
      {"Γ → Γ ⊢ ?a", "?a", {}},
      {"Γ → ⊢ ?a", "?a", {}},
      {"  ?a -> ?b  ", "?a -> ?b", {}},
  };
  for (const auto& c : cases) {
    TypingRule r = make_rule("", c.text);
    EXPECT_EQ(r.conclusion.ty, ty(c.type)) << c.text;
    EXPECT_EQ(r.conclusion.extensions, c.ext) << c.text;
  }
  // The type is parsed before the extensions.
  EXPECT_EQ(TypingRule::new_("", "Γ → Γ[:?a] ⊢ ?", "r").error(), "empty hole in '?'");
  EXPECT_EQ(TypingRule::new_("", "Γ → Γ[:?a] ⊢ ?a", "r").error(), "invalid setting 'Γ[:?a]': empty binder in ':?a'");
}

TEST(TypingRule, TextForms) {
  // Printing normalizes several forms. `typeof(a)` and `'b'` print as `a` and `b`, `G(y)` prints
  // as `Γ(y)`, `Any` prints as `⊤`, and the context `Δ` prints as `Γ`.
  TypingRule r = make_rule("Γ[x:τ] ⊢ e : σ, x ∈ Γ, typeof(a) = 'b', Δ ⊢ f : G(y)", "Δ → Δ[y:inst(x)] ⊢ Any");
  EXPECT_EQ(r.premises[0].to_string(), "Γ[x:τ] ⊢ e : σ");
  EXPECT_EQ(r.premises[1].to_string(), "x ∈ Γ");
  EXPECT_EQ(r.premises[2].to_string(), "a = b");
  EXPECT_EQ(r.premises[3].to_string(), "Γ ⊢ f : Γ(y)");
  // Prints only the judgment, without its setting.
  EXPECT_EQ(judgment_to_string(r.premises[0].judgment), "e : σ");
  EXPECT_EQ(r.conclusion.to_string(), "Γ → Γ[y:inst(x)] ⊢ ⊤");
  EXPECT_EQ(make_rule("", "?a").conclusion.to_string(), "?a");
}

TEST(TypingRule, Pretty) {
  // With no premises the rule prints on one line, with two blanks before the bracketed name. Each
  // indent level adds two spaces, so level 2 gives four.
  EXPECT_EQ(make_rule("", "Unit", "unit").pretty(0), "Unit  [unit]");
  EXPECT_EQ(make_rule("", "Unit", "unit").pretty(2), "    Unit  [unit]");
  // "x ∈ Γ" is 8 bytes, "Γ(x)" 5: the bar has 8 characters.
  EXPECT_EQ(make_rule("x ∈ Γ", "Γ(x)", "var").pretty(0), "x ∈ Γ\n──────── [var]\nΓ(x)");
  EXPECT_EQ(make_rule("a = b", "c", "eq").pretty(1), "  a = b\n  ───── [eq]\n  c");
  // Empty literals print as nothing: " = " measures 2 bytes without its
  // leading blank, and the bar still has 4.
  EXPECT_EQ(make_rule("'' = ''", "''", "eq").pretty(0), " = \n──── [eq]\n");
  // The bar matches the widest line in bytes. `Γ ⊢ a : ?x` is 2 + 1 + 3 + 7 = 13 bytes, so the bar
  // has 13 characters.
  EXPECT_EQ(make_rule("Γ ⊢ a : ?x, Γ ⊢ b : ?y", "?x", "first").pretty(0),
            "Γ ⊢ a : ?x\nΓ ⊢ b : ?y\n" + [] {
              std::string bar;
              for (int k = 0; k < 13; ++k) bar += "─";
              return bar;
            }() + " [first]\n?x");
}

// Within each premise, setting types come before its judgment types, and the conclusion's
// extensions come before its type. The membership premise adds nothing.
TEST(TypingRule, TypeExprsOrder) {
  TypingRule r = make_rule("Γ[a:A][b:B] ⊢ e : C, D = E, x ∈ Γ", "Γ → Γ[y:F][z:G] ⊢ H");
  std::vector<std::string> got;
  for (const TypeExpr* e : r.type_exprs()) got.push_back(e->to_string());
  EXPECT_EQ(got, (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "H"}));
}

TEST(TypingRule, UsedBindings) {
  TypingRule r = make_rule("Γ[s:t] ⊢ e : typeof(f), x ∈ Γ, Γ(c) = inst(i)", "Γ → Γ[out:?a] ⊢ g -> ?b");
  // The set has no defined order, so the test sorts it. Names inside `Γ(c)` and `inst(i)` are
  // absent from the expected result, while binders, terms and names from `typeof(f)` and the types
  // are present.
  auto used = r.used_bindings();
  std::vector<std::string> names(used.begin(), used.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"e", "f", "g", "out", "s", "t", "x"}));
}

}  // namespace
