// Production lines: the two sides, the left-hand side's rule, alternatives,
// tokens with bindings, ε, literals and the error texts.
#include <gtest/gtest.h>

#include "engine/debug.h"
#include "engine/grammar/production_text.h"

namespace tavrel::engine::grammar::production_text {
namespace {

Symbol nt(std::string name, std::optional<std::string> b = std::nullopt) {
  return Symbol::nonterminal(std::move(name), std::move(b));
}
Symbol lit(std::string_view text, std::optional<std::string> b = std::nullopt) {
  return Symbol::terminal(regex::Regex::literal(text), std::move(b));
}
using Alts = std::vector<std::vector<Symbol>>;

TEST(ProductionText, ParseProduction) {
  // The text is cut at the first "::=" and both halves are trimmed, so a later "::=" stays in the
  // right side. A line without "::=" fails with the whole line echoed, while "::=" alone gives two
  // empty sides rather than an error.
  auto r = parse_production("  Expr(add) ::=  a ::= b  ");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->first, "Expr(add)");
  EXPECT_EQ(r->second, "a ::= b");
  auto bad = parse_production("A := b");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "Invalid production line: A := b");
  r = parse_production("::=");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->first, "");
  EXPECT_EQ(r->second, "");
}

TEST(ProductionText, ParseNonterminal) {
  struct Case {
    std::string lhs, name;
    std::optional<std::string> rule;
  };
  // The rule runs from the first "(" to its matching ")", so "A(b(c))" gives "b(c)". Text after
  // that ")" is dropped, an unbalanced pair leaves the whole trimmed text as the name, and an
  // empty or blank rule counts as no rule.
  const std::vector<Case> cases = {
      {"Expr", "Expr", std::nullopt},
      {"Expr(add)", "Expr", "add"},
      {"Name ( rule )", "Name", "rule"},
      {"A(b(c))", "A", "b(c)"},
      {"Name(r)*", "Name", "r"},
      {"Name*(r)", "Name*", "r"},
      {"Name*", "Name*", std::nullopt},
      {"Name(r) junk", "Name", "r"},
      {"Name(r", "Name(r", std::nullopt},
      {"Name)x(", "Name)x(", std::nullopt},
      {"Name()", "Name", std::nullopt},
      {"Name(  )", "Name", std::nullopt},
      {"\u00a0T\u3000", "T", std::nullopt},  // Unicode whitespace trims too
  };
  for (const Case& c : cases) {
    auto [name, rule] = parse_nonterminal(c.lhs);
    EXPECT_EQ(name, c.name) << c.lhs;
    EXPECT_EQ(rule, c.rule) << c.lhs;
  }
}

TEST(ProductionText, AlternativesBindingsAndLiterals) {
  // A bracketed binding attaches to the token before it, and the quoted "+" becomes a terminal and
  // is listed once among the literals.
  auto r = parse_rhs("Expr[l] '+' Term[r] | Term");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->alternatives, (Alts{{nt("Expr", "l"), lit("+"), nt("Term", "r")}, {nt("Term")}}));
  EXPECT_EQ(r->literals, std::vector<std::string>{"+"});
}

TEST(ProductionText, SplittingCases) {
  struct Case {
    std::string rhs;
    Alts alts;
  };
  // Parentheses only keep a bar inside them from splitting and otherwise become nonterminals named
  // "(" and ")". Empty alternatives are dropped, so blank text gives none, while a lone ε gives
  // one empty alternative. A binding is read from the last "[", and NUL bytes stay inside names.
  const std::vector<Case> cases = {
      {"( X | Y )", {{nt("("), nt("X"), nt("|"), nt("Y"), nt(")")}}},
      {"a || b", {{nt("a")}, {nt("b")}}},
      {"", {}},
      {"  |  | ", {}},
      {"ε | 'x'", {{}, {lit("x")}}},
      {"ε", {{}}},
      {"'|' | \"|\"", {{lit("|")}, {lit("|")}}},
      {"'\"' | x", {{lit("\"")}, {nt("x")}}},
      {") | a | (", {{nt(")"), nt("|"), nt("a"), nt("|"), nt("(")}}},  // depth below zero: no split
      {"'x'[b]", {{lit("x", "b")}}},
      {"[b]", {{nt("", "b")}}},
      {"x[a[b]", {{nt("x[a", "b")}}},
      {"''", {{lit("")}}},
      {"' | b'", {{nt("'"), nt("|"), nt("b'")}}},  // quotes hold "|" but whitespace still cuts tokens
      {"/ | x", {{nt("/"), nt("|"), nt("x")}}},    // a slash stretch running to the end
      {"// | x", {{nt("//")}, {nt("x")}}},
      {"a\u2003b\tc\nd", {{nt("a"), nt("b"), nt("c"), nt("d")}}},
      {std::string("a\0b | c", 7), {{nt(std::string("a\0b", 3))}, {nt("c")}}},
  };
  for (const Case& c : cases) {
    auto r = parse_rhs(c.rhs);
    ASSERT_TRUE(r.ok()) << c.rhs << ": " << r.error();
    EXPECT_EQ(r->alternatives, c.alts) << c.rhs;
  }
}

TEST(ProductionText, LiteralsOnceInOrder) {
  // Literals keep first-seen order and appear once each, the empty literal included. A binding
  // such as [k] leaves the recorded text alone, and the nonterminal x adds nothing.
  auto r = parse_rhs("'a' x 'a' | \"b\" 'c'[k] '' ''");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->literals, (std::vector<std::string>{"a", "b", "c", ""}));
}

TEST(ProductionText, Errors) {
  struct Case {
    std::string rhs, error;
  };
  // An apostrophe inside a word, as in "don't", opens a quote that never closes. ε must stand
  // alone in its alternative and cannot take a binding, in whichever alternative it appears.
  const std::vector<Case> cases = {
      {"'a", "Unclosed quotes in grammar rule: 'a"},
      {"don't", "Unclosed quotes in grammar rule: don't"},
      {"\"x | y", "Unclosed quotes in grammar rule: \"x | y"},
      {"x]", "Malformed binding in token 'x]': missing '['"},
      {"]", "Malformed binding in token ']': missing '['"},
      {"x[]", "Empty binding name in token 'x[]'"},
      {"ε x", "Epsilon alternative cannot mix with other symbols"},
      {"x ε", "Epsilon alternative cannot mix with other symbols"},
      {"ε ε", "Epsilon alternative cannot mix with other symbols"},
      {"ε[e]", "Epsilon production cannot carry a binding"},
      {"a | ε[e]", "Epsilon production cannot carry a binding"},
  };
  for (const Case& c : cases) {
    auto r = parse_rhs(c.rhs);
    ASSERT_FALSE(r.ok()) << c.rhs;
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(ProductionText, SymbolNew) {
  struct Case {
    std::string text;
    Symbol sym;
  };
  // In these cases a token becomes a literal when it starts and ends with the same quote mark and
  // is at least two characters long. Slashes, the empty text and a bare ε all become nonterminals
  // named by the whole token.
  const std::vector<Case> cases = {
      {"'x'", lit("x")},   {"\"ab\"", lit("ab")}, {"''", lit("")}, {"'", nt("'")},
      {"'x\"", nt("'x\"")}, {"", nt("")},          {"/", nt("/")}, {"//", nt("//")},
      {"Expr", nt("Expr")}, {"ε", nt("ε")},
  };
  for (const Case& c : cases) {
    auto r = Symbol::new_(c.text);
    ASSERT_TRUE(r.ok()) << c.text;
    EXPECT_EQ(*r, c.sym) << c.text;
  }
  // The empty literal's regex is epsilon, so it matches only the empty text.
  EXPECT_TRUE(Symbol::new_("''")->regex.is(regex::Kind::Epsilon));
}

TEST(ProductionText, Patterns) {
  // A token between slashes goes to the regex reader and becomes a terminal, and such patterns are
  // not added to the literals list.
  auto r = parse_rhs("/a|b/ | c");
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->alternatives.size(), 2u);
  EXPECT_EQ(r->alternatives[0], (std::vector<Symbol>{Symbol::terminal(*regex::Regex::from_str("a|b"))}));
  EXPECT_EQ(r->alternatives[1], (std::vector<Symbol>{nt("c")}));
  EXPECT_TRUE(r->literals.empty());

  // Quotes and parentheses inside a pattern are verbatim.
  r = parse_rhs("/\"[^\"|]*\"/[s] | /(/x");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->alternatives, (Alts{{Symbol::terminal(*regex::Regex::from_str("\"[^\"|]*\""), "s")}, {nt("/(/x")}}));
  // With no closing slash the bar stays inside the slash stretch and does not split, yet
  // whitespace still cuts the text into "/(|" and x.
  r = parse_rhs("/(| x");  // a slash stretch that runs to the end
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->alternatives, (Alts{{nt("/(|"), nt("x")}}));

  r = parse_rhs("/[a-z]+/[id] '.'");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->alternatives[0][0], Symbol::terminal(*regex::Regex::from_str("[a-z]+"), "id"));

  // A bad pattern fails with the pattern reader's own text.
  const auto expected = regex::Regex::from_str("(");
  ASSERT_FALSE(expected.ok());
  auto bad = parse_rhs("x | /(/");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), expected.error());
  auto sym = Symbol::new_("/(/");
  ASSERT_FALSE(sym.ok());
  EXPECT_EQ(sym.error(), expected.error());
  // A slash inside a pattern ends the stretch early, so a later bar splits.
  r = parse_rhs("/a/b|c/");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->alternatives, (Alts{{nt("/a/b")}, {nt("c/")}}));
}

TEST(ProductionText, TraceLineOnlyWhenEnabled) {
  testing::internal::CaptureStdout();
  ASSERT_TRUE(Symbol::new_("A").ok());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  auto& config = debug::thread_config();
  // The thread's settings are copied and written back before the check, so the TRACE level does
  // not carry into later tests on this thread.
  const debug::DebugConfig saved = config;
  config.level = debug::DebugLevel::TRACE;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(Symbol::new_("'x'").ok());
  const std::string out = testing::internal::GetCapturedStdout();
  config = saved;
  EXPECT_EQ(out, "[TRACE:grammar] Creating symbol from value: 'x'\n");
}

TEST(ProductionText, HundredThousandAlternatives) {
  // Each of the 100000 alternatives has its own quoted literal, so the literal count must match,
  // and the last entry shows order holds to the end.
  std::string rhs;
  for (int i = 0; i < 100000; ++i) {
    if (i) rhs += " | ";
    rhs += "'t" + std::to_string(i) + "'[b] N" + std::to_string(i % 7);
  }
  auto r = parse_rhs(rhs);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->alternatives.size(), 100000u);
  EXPECT_EQ(r->literals.size(), 100000u);
  EXPECT_EQ(r->literals.back(), "t99999");
}

}  // namespace
}  // namespace tavrel::engine::grammar::production_text
