// Reading specification text (blocks, comments, continuations, start and
// type fragment) and assembling a grammar from structured input.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/grammar/load.h"
#include "grammar_fixture.h"

namespace tavrel::engine::grammar {
namespace {

using V = std::vector<std::string>;

using testing::must_load;

// Returns the error. If the text loads, the failure is recorded and the empty result makes the
// caller's comparison fail too.
std::string load_error(std::string_view text) {
  auto r = SPG::load(text);
  EXPECT_FALSE(r.ok()) << text;
  return r.ok() ? "" : r.error();
}

// A appears again on line three, but B was the last new left-hand side, so B is the start, and
// both A lines add to one list of alternatives.
TEST(SpecLoader, StartIsLastNewLeftHandSide) {
  SPG g = must_load("A ::= 'a'\nB ::= A 'b'\nA ::= 'c'");
  EXPECT_EQ(g.nonterminals, (V{"A", "B"}));
  EXPECT_EQ(g.start, "B");
  EXPECT_EQ(g.productions.at("A").size(), 2u);
  EXPECT_EQ(g.tokenizer->specials(), (V{"a", "b", "c"}));
  EXPECT_FALSE(g.tokenizer->dirty());
  ASSERT_TRUE(g.bindings);
}

// The continuation lines stay with E across the comment line between them, and F, the last new
// left-hand side, is the start.
TEST(SpecLoader, ContinuationLinesSkipComments) {
  SPG g = must_load("E ::= E '+' T\n  | T\n// note\n  | '(' E ')'\nT ::= 'x'\n\nF ::= 'f'");
  EXPECT_EQ(g.productions.at("E").size(), 3u);
  EXPECT_EQ(g.productions.at("E")[2].rhs.size(), 3u);
  EXPECT_EQ(g.nonterminals, (V{"E", "T", "F"}));
  EXPECT_EQ(g.start, "F");
}

TEST(SpecLoader, BlocksAndComments) {
  auto r = load::load_ebnf(
      "// only comments\n// here\n\n"
      "x : T\ny : U\n\n"
      "A ::= 'a'\nx : T\n| 'b'\n  \t \n"
      "  // lead comment\n  rule a\r\n  --- (r)\r\n\n\n\n"
      "B ::= A\r\n| 'c' // not a comment\r\n");
  ASSERT_TRUE(r.ok()) << r.error();
  const SPG& g = r->first;
  // The comment-only block is dropped. The rule block loses its leading comment and indentation,
  // and its CRLF line ends come back as LF.
  EXPECT_EQ(r->second, (V{"x : T\ny : U", "rule a\n--- (r)"}));
  // "x : T" in a production block is ignored and ends the continuation.
  EXPECT_EQ(g.productions.at("A").size(), 1u);
  ASSERT_EQ(g.productions.at("B").size(), 2u);
  EXPECT_EQ(g.productions.at("B")[1].rhs.size(), 5u);  // 'c' // not a comment
  EXPECT_EQ(g.start, "B");
  // Rule blocks are only returned as text: load_ebnf builds no rules from them here.
  EXPECT_TRUE(g.rules.empty());
  EXPECT_FALSE(g.bindings);
}

// Two different starred names are refused. The same one twice merges its alternatives, and the
// star may stand apart, before the rule name, without becoming part of the nonterminal's name.
TEST(SpecLoader, TypeFragments) {
  EXPECT_EQ(load_error("T* ::= 'int'\nU* ::= 'bool'"), "two type fragments: T, U");
  SPG g = must_load("T* ::= 'int'\nT* ::= 'bool'");
  EXPECT_EQ(g.ty, "T");
  EXPECT_EQ(g.productions.at("T").size(), 2u);
  g = must_load("T *(r) ::= 'int'");
  EXPECT_EQ(g.ty, "T");
  EXPECT_EQ(g.nt_rules.at("T"), "r");
  EXPECT_EQ(g.nonterminals, V{"T"});
}

TEST(SpecLoader, NoProductions) {
  SPG g = must_load("");
  EXPECT_TRUE(g.nonterminals.empty());
  EXPECT_FALSE(g.start);
  g = must_load("\n\n   \n// c\n");
  EXPECT_FALSE(g.start);
}

// Nothing after ::= still registers S as the start with its rule, but adds no productions entry.
TEST(SpecLoader, StartMayHaveNoAlternatives) {
  SPG g = must_load("A ::= 'a'\nS(r) ::=");
  EXPECT_EQ(g.start, "S");
  EXPECT_EQ(g.nonterminals, (V{"A", "S"}));
  EXPECT_EQ(g.productions.count("S"), 0u);
  EXPECT_EQ(g.nt_rules.at("S"), "r");
}

TEST(SpecLoader, Errors) {
  struct Case {
    std::string text, error;
  };
  const std::vector<Case> cases = {
      {"A(r) ::= 'a'\nA(s) ::= 'b'", "Conflicting typing rules for nonterminal A: r vs s"},
      {"A ::= 'a\nB ::= b", "Unclosed quotes in grammar rule: 'a"},
      {"A ::= x\n| y]", "Malformed binding in token 'y]': missing '['"},
      {"A ::= x[]", "Empty binding name in token 'x[]'"},
      {"A ::= ε x", "Epsilon alternative cannot mix with other symbols"},
      {"A ::= ε[x]", "Epsilon production cannot carry a binding"},
      {"A ::= (((\nB ::= \"", "Unclosed quotes in grammar rule: \""},
  };
  // In the last case A's open parentheses pass unreported, and B's unclosed double quote is the
  // error.
  for (const Case& c : cases) EXPECT_EQ(load_error(c.text), c.error) << c.text;
  // Unbalanced parentheses and brackets are not errors by themselves.
  SPG g = must_load("A ::= ( x | y\nB ::= [ x[ | )");
  EXPECT_EQ(g.productions.at("A").size(), 1u);
}

TEST(SpecLoader, OddBytes) {
  // sizeof minus one drops only the array's terminator, so the embedded NUL bytes stay in the
  // text.
  const char raw[] = "A ::= 'a\0' B\0\nB ::= \xff\xfe | 'b'\n\0\n";
  const std::string text(raw, sizeof(raw) - 1);
  SPG g = must_load(text);
  // The quoted NUL stays in the literal as a two-byte special, and the 0xFF 0xFE bytes form B's
  // other alternative beside 'b'.
  EXPECT_EQ(g.tokenizer->specials(), (V{std::string("a\0", 2), "b"}));
  EXPECT_EQ(g.productions.at("B").size(), 2u);
  // A NUL line is not blank: it is a stray line of the block.
  EXPECT_EQ(g.start, "B");
}

TEST(SpecLoader, LargeSpecifications) {
  std::string text;
  for (int i = 0; i < 1000; ++i) {
    const std::string n = "N" + std::to_string(i);
    text += n + "(r" + std::to_string(i % 10) + ") ::= '" + n + "' N" + std::to_string((i + 1) % 1000) + "[x] | " + n +
            "[y] '+' N" + std::to_string((i * 7) % 1000) + "\n  | ε\n";
    if (i % 50 == 0) text += "\n// block " + std::to_string(i) + "\n";
  }
  const auto t0 = std::chrono::steady_clock::now();
  SPG g = must_load(text);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(g.nonterminals.size(), 1000u);
  // N1 and the other references are not left-hand sides, so N999, defined last, is the start.
  EXPECT_EQ(g.start, "N999");
  EXPECT_LT(ms, 1000);

  // About 1 MB on one production line.
  std::string big = "S ::= ";
  for (int i = 0; i < 100000; ++i) big += "'a" + std::to_string(i) + "' | ";
  big += "x";
  ASSERT_GT(big.size(), 1000000u);
  g = must_load(big);
  // 'a0' to 'a99999' plus the bare x give 100001 alternatives, but only the 100000 quoted ones
  // become specials.
  EXPECT_EQ(g.productions.at("S").size(), 100001u);
  EXPECT_EQ(g.tokenizer->sorted_specials().size(), 100000u);
}

TEST(SpecLoader, AssembleMirrorsTheLoader) {
  using load::Sym;
  std::vector<load::ProductionEntry> entries;
  // Each entry is a name, an optional rule and its alternatives. The fourth assemble argument is
  // the start and the fifth the type fragment.
  entries.push_back({"A", "r", {{Sym{Sym::Kind::Literal, "a", "x"}, Sym{Sym::Kind::Nonterminal, "B", std::nullopt}}}});
  entries.push_back({"B", std::nullopt, {{Sym{Sym::Kind::Regex, "(", std::nullopt}}, {}}});
  entries.push_back({"A", std::nullopt, {}});
  entries.push_back({"C", std::nullopt, {}});
  // Rewrite sides are checked in the grammar's notation, so none are given here.
  auto r = SPG::assemble(std::move(entries), {}, {}, std::nullopt, std::string("Missing"));
  ASSERT_TRUE(r.ok()) << r.error();
  const SPG& g = *r;
  EXPECT_EQ(g.nonterminals, (V{"A", "B"}));  // an entry without alternatives registers nothing
  // With no start given, the last entry's name is taken, though C has no alternatives and is not
  // registered. The type fragment is kept as given.
  EXPECT_EQ(g.start, "C");
  EXPECT_EQ(g.ty, "Missing");
  EXPECT_TRUE(g.rewrites.empty());
  // The literal becomes a special; the regex symbol adds none.
  EXPECT_EQ(g.tokenizer->specials(), V{"a"});
  EXPECT_FALSE(g.tokenizer->dirty());
  // A pattern that does not parse stands for its own text.
  EXPECT_EQ(g.productions.at("B")[0].rhs[0], Symbol::terminal(regex::Regex::literal("(")));
  EXPECT_TRUE(g.productions.at("B")[1].rhs.empty());
  ASSERT_TRUE(g.bindings);
  // The [x] on A's literal becomes binding x of rule r.
  ASSERT_NE(g.bindings->get("x", "r"), nullptr);

  std::vector<load::ProductionEntry> again;
  again.push_back({"A", std::nullopt, {{}}});
  again.push_back({"B", std::nullopt, {{}}});
  again.push_back({"A", std::nullopt, {{}}});
  r = SPG::assemble(std::move(again), {}, {}, std::nullopt, std::nullopt);
  ASSERT_TRUE(r.ok());
  // The last entry, A, is the start, where the text loader picked B for this order of names.
  EXPECT_EQ(r->start, "A");
  r = SPG::assemble({}, {}, {}, std::nullopt, std::nullopt);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->start);

  std::vector<load::ProductionEntry> conflict;
  conflict.push_back({"A", "r", {}});
  conflict.push_back({"A", "s", {}});
  r = SPG::assemble(std::move(conflict), {}, {}, std::nullopt, std::nullopt);
  ASSERT_FALSE(r.ok());
  // The conflict is refused with the loader's message even though neither entry has alternatives.
  EXPECT_EQ(r.error(), "Conflicting typing rules for nonterminal A: r vs s");
}

TEST(SpecLoader, AssembleLaterRuleReplacesEarlier) {
  typing::rule::TypingRule a, b;
  a.name = "r";
  b.name = "r";
  b.premises.resize(0);
  b.conclusion.extensions.push_back({"x", {}});
  auto r = SPG::assemble({}, {a, b}, {}, std::string("S"), std::nullopt);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->rules.size(), 1u);
  // Rules are kept by name, so b, which differs from a by one conclusion extension, replaces a.
  EXPECT_EQ(r->rules.at("r"), b);
  EXPECT_EQ(r->start, "S");
}

}  // namespace
}  // namespace tavrel::engine::grammar
