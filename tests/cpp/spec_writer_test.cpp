// Writing a grammar back as specification text.
#include <gtest/gtest.h>

#include "engine/grammar/spg.h"
#include "grammar_fixture.h"
#include "typing/loader.h"

namespace tavrel::engine::grammar {
namespace {

using testing::must_load;

// The productions section only (the rules section follows the empty line).
std::string written(const SPG& g) {
  // The full text ends with the section that save gives; the checks confirm that suffix before it
  // is cut off.
  const std::string all = g.to_spec_string();
  const std::string rules = typing::loader::save(g);
  EXPECT_GE(all.size(), rules.size());
  EXPECT_EQ(all.substr(all.size() - rules.size()), rules);
  return all.substr(0, all.size() - rules.size());
}

// Each nonterminal takes one line, with its alternatives joined by ' | ' and its rule name and
// bindings kept, followed by a blank line.
TEST(SpecWriter, Productions) {
  EXPECT_EQ(written(must_load("E(add) ::= E[l] '+' T[r] | T\nT ::= 'x'")),
            "// --- Productions ---\nE(add) ::= E[l] '+' T[r] | T\nT ::= 'x'\n\n");
}

TEST(SpecWriter, StartLastOthersInRegistrationOrder) {
  SPG g = must_load("B ::= 'b'\nS ::= A B\nA ::= 'a'\nS ::= 'z'");
  EXPECT_EQ(g.start, "A");
  // Making S the start moves it last. B and A keep the order they were first seen, and S's two
  // lines merge.
  g.start = "S";
  EXPECT_EQ(written(g), "// --- Productions ---\nB ::= 'b'\nA ::= 'a'\nS ::= A B | 'z'\n\n");
  // A start without alternatives is not written, nor is a rule-only nonterminal.
  g = must_load("A(q) ::=\nB ::= 'b'\nS(r) ::=");
  EXPECT_EQ(written(g), "// --- Productions ---\nB ::= 'b'\n\n");
}

// The star is written, but the fragment's rule name is not.
TEST(SpecWriter, TypeFragmentHidesItsRule) {
  SPG g = must_load("T*(r) ::= 'int' | 'bool'\nE ::= T");
  EXPECT_EQ(written(g), "// --- Productions ---\nT* ::= 'int' | 'bool'\nE ::= T\n\n");
}

TEST(SpecWriter, EmptyAlternativesAndLiterals) {
  SPG g = must_load("A ::= ε\nB ::= x | ε\nC ::= \"q\"[b] 'it''s'");
  // ε is written as nothing, double quotes become single ones, and the doubled quote in 'it''s' is
  // kept.
  EXPECT_EQ(written(g), "// --- Productions ---\nA ::= \nB ::= x | \nC ::= 'q'[b] 'it''s'\n\n");
  // Reading "A ::= " back gives no alternative at all.
  SPG back = must_load(written(g));
  EXPECT_EQ(back.productions.count("A"), 0u);
  // Reading back B ::= x | gives one alternative, so the written ε alternative is lost.
  EXPECT_EQ(back.productions.at("B").size(), 1u);
}

TEST(SpecWriter, PatternsAndTheEmptyLiteral) {
  SPG g = must_load("A ::= /ab/ /[a-z]/[c] '' /a|b/");
  // The patterns come back normalized: /ab/ as the literal 'ab', '' as //, and /a|b/ as a class.
  EXPECT_EQ(written(g), "// --- Productions ---\nA ::= 'ab' /[a-z]/[c] // /[a-b]/\n\n");
  EXPECT_EQ(SPG::format_symbol(Symbol::terminal(regex::Regex::empty())), "/(?!)/");
  // The empty language does not read back.
  EXPECT_FALSE(SPG::load("A ::= /(?!)/").ok());
}

TEST(SpecWriter, FormatSymbol) {
  using regex::Regex;
  EXPECT_EQ(SPG::format_symbol(Symbol::nonterminal("Expr", "e")), "Expr[e]");
  EXPECT_EQ(SPG::format_symbol(Symbol::nonterminal("")), "");
  EXPECT_EQ(SPG::format_symbol(Symbol::terminal(Regex::literal("a b"))), "'a b'");
  EXPECT_EQ(SPG::format_symbol(Symbol::terminal(Regex::chr(U'λ'), "l")), "'λ'[l]");
  // Nested concatenations of single characters are written as one literal, and an empty
  // nonterminal name writes nothing.
  EXPECT_EQ(SPG::format_symbol(Symbol::terminal(Regex::cat(Regex::chr('a'), Regex::cat(Regex::chr('b'), Regex::chr('c'))))),
            "'abc'");
}

TEST(SpecWriter, MillionCharacterLiteral) {
  const std::string lit(1000000, 'a');
  SPG g = must_load("A ::= '" + lit + "' x[b]");
  EXPECT_EQ(written(g), "// --- Productions ---\nA ::= '" + lit + "' x[b]\n\n");
  SPG copy = g;
  EXPECT_EQ(copy.productions, g.productions);
  // The input is 1000000 + 1 + 999999 = 2000000 bytes long, so the second segment ending there
  // reaches the end of the input.
  auto segs = g.tokenizer->tokenize(lit + " " + lit.substr(1));
  ASSERT_TRUE(segs.ok());
  EXPECT_EQ(segs->size(), 2u);
  EXPECT_EQ((*segs)[1].end, 2 * lit.size());
}

// An empty grammar writes only the header and a blank line.
TEST(SpecWriter, NoProductions) {
  EXPECT_EQ(written(must_load("")), "// --- Productions ---\n\n");
}

TEST(SpecWriter, RoundTripKeepsStructure) {
  const char* text =
      "// A small typed language.\n"
      "Program(prog) ::= Decl[d] ';' Program[rest]\n"
      "  | Expr[e]\n"
      "\n"
      "Decl(let) ::= 'let' Ident[x] ':' Ty[t] '=' Expr[e]\n"
      "Expr(app) ::= Expr[f] Atom[a]\n"
      "  // atoms on their own\n"
      "  | Atom\n"
      "Atom ::= '(' Expr ')' | Ident[v] | 'true' | 'false' | Num[k]\n"
      "Ty* ::= 'Int' | 'Bool' | Ty '->' Ty | '(' Ty ')'\n"
      "Ident ::= /[a-z][a-z0-9_]*/ | 'it'\n"
      "\n"
      "// Literals.\n"
      "Num(num) ::= /0|[1-9][0-9]*/[n]\n"
      "  | '-' Num[m]\n"
      "Top ::= Program\n";
  SPG g = must_load(text);
  // Top is the start as the last new left-hand side, and Ty is the type fragment.
  EXPECT_EQ(g.start, "Top");
  EXPECT_EQ(g.ty, "Ty");
  // Comments, blank lines and continuations are not written, yet the reloaded grammar matches
  // field by field and writes the same text again.
  SPG back = must_load(g.to_spec_string());
  EXPECT_EQ(back.nonterminals, g.nonterminals);
  EXPECT_EQ(back.productions, g.productions);
  EXPECT_EQ(back.nt_rules, g.nt_rules);
  EXPECT_EQ(back.start, g.start);
  EXPECT_EQ(back.ty, g.ty);
  EXPECT_EQ(back.tokenizer->sorted_specials(), g.tokenizer->sorted_specials());
  EXPECT_EQ(back.bindings, g.bindings);
  EXPECT_EQ(back.to_spec_string(), g.to_spec_string());
}

TEST(SpecWriter, RoundTripWithTypingRules) {
  const char* text =
      "// Application and variables.\n"
      "Expr(app) ::= Expr[f] Expr[a]\n"
      "  | Var[v]\n"
      "  | '(' Expr ')'\n"
      "Var(var) ::= /[a-z]+/[name]\n"
      "\n"
      "// Rules.\n"
      "Γ ⊢ f : ?t, Γ ⊢ a : ?t\n"
      "------------------- (app)\n"
      "Γ → Γ[v:∅] ⊢ ?t\n"
      "\n"
      "name ∈ Γ\n"
      "------------------- (var)\n"
      "Γ(name)\n";
  SPG g = must_load(text);
  ASSERT_EQ(g.rules.size(), 2u);
  // Rule blocks add no left-hand sides, so Var, the last production's name, is the start.
  EXPECT_EQ(g.start, "Var");
  ASSERT_NE(g.rule_of_prod(0), nullptr);
  // rule_of_prod(0) resolves to app, the rule named on Expr's line.
  EXPECT_EQ(g.rule_of_prod(0)->name, "app");
  const std::string out = g.to_spec_string();
  EXPECT_EQ(out.substr(0, out.find("\n\n") + 2),
            "// --- Productions ---\nExpr(app) ::= Expr[f] Expr[a] | Var[v] | '(' Expr ')'\n"
            "Var(var) ::= /[a-z][a-z]*/[name]\n\n");
  EXPECT_EQ(out.substr(out.find("\n\n") + 2), typing::loader::save(g));
  SPG back = must_load(out);
  EXPECT_EQ(back.rules, g.rules);
  EXPECT_EQ(back.productions, g.productions);
  EXPECT_EQ(back.nt_rules, g.nt_rules);
  EXPECT_EQ(back.nonterminals, g.nonterminals);
  EXPECT_EQ(back.bindings, g.bindings);
  EXPECT_EQ(back.to_spec_string(), out);
}

}  // namespace
}  // namespace tavrel::engine::grammar
