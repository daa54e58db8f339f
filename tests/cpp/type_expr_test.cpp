/*
 * Tests TypeExpr::parse, which splits a type pattern into Top, Empty, Var, Raw, Ref, Ctx and Inst
 * atoms, along with its error messages, its printed form, equality and hash. Also covers the lexer
 * helpers take_until, take_while and call_atom. Finally it checks TyExpr as a value: its printed
 * form, independent copies, assignment from its own subtree, and copying, comparing and printing
 * trees nested a million deep.
 */
#include <gtest/gtest.h>

#include "typing/syntax.h"
#include "typing/types.h"

using tavrel::typing::types::Atom;
using tavrel::typing::types::TyExpr;
using tavrel::typing::types::TypeExpr;
using K = Atom::Kind;
namespace syntax = tavrel::typing::syntax;

namespace {

// On a failed parse this returns no atoms, so the case fails as a mismatch instead of
// dereferencing an error.
std::vector<Atom> atoms(std::string_view text) {
  auto r = TypeExpr::parse(text);
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? r->atoms : std::vector<Atom>{};
}

TEST(TypeExprParse, Atoms) {
  struct Case {
    std::string text;
    std::vector<Atom> want;
  };
  // Any, None, ⊤, ∅ and the blank pattern are special only as the whole trimmed pattern: in "Any
  // x" the word Any is an ordinary Ref. A name may hold digits but not start with one, so "2x"
  // splits into raw 2 and ref x while List2 stays whole.
  const Case cases[] = {
      {"", {{K::Top, ""}}},
      {"   ", {{K::Top, ""}}},
      {"⊤", {{K::Top, ""}}},
      {" Any ", {{K::Top, ""}}},
      {"∅", {{K::Empty, ""}}},
      {"None", {{K::Empty, ""}}},
      {"Any x", {{K::Ref, "Any"}, {K::Raw, " "}, {K::Ref, "x"}}},
      {"?a -> ?b", {{K::Var, "a"}, {K::Raw, " -> "}, {K::Var, "b"}}},
      {"?a'->'?b", {{K::Var, "a"}, {K::Raw, "->"}, {K::Var, "b"}}},
      {"'a''b'", {{K::Raw, "a"}, {K::Raw, "b"}}},
      {"''", {{K::Raw, ""}}},
      // A quoted text is never merged with neighbouring raw text.
      {"1'x'2", {{K::Raw, "1"}, {K::Raw, "x"}, {K::Raw, "2"}}},
      {"typeof(e)", {{K::Ref, "e"}}},
      {"e", {{K::Ref, "e"}}},
      {"Γ(  x )", {{K::Ctx, "x"}}},
      {"G(x)", {{K::Ctx, "x"}}},
      {"inst(f)", {{K::Inst, "f"}}},
      {"List2", {{K::Ref, "List2"}}},
      {"2x", {{K::Raw, "2"}, {K::Ref, "x"}}},
      {"?_a1", {{K::Var, "_a1"}}},
      {"τ × σ", {{K::Ref, "τ"}, {K::Raw, " × "}, {K::Ref, "σ"}}},
      // The argument runs to the first ")": call forms do not nest.
      {"typeof(f(x))", {{K::Ref, "f(x"}, {K::Raw, ")"}}},
      // A call form needs "(" right after the name.
      {"f (x)", {{K::Ref, "f"}, {K::Raw, " ("}, {K::Ref, "x"}, {K::Raw, ")"}}},
      {"Γ(x y)", {{K::Ctx, "x y"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(atoms(c.text), c.want) << c.text;
}

TEST(TypeExprParse, Failures) {
  // Messages quote the whole input. In "?-x" the '-' cannot start a hole name, so the hole is
  // empty. Only known call names take "(", which is why f(x) fails while "f (x)" parses.
  const std::pair<std::string, std::string> cases[] = {
      {" 'abc ", "unterminated literal in ''abc'"},
      {"?", "empty hole in '?'"},
      {"?-x", "empty hole in '?-x'"},
      {"a ? b", "empty hole in 'a ? b'"},
      {"Γ(x", "unterminated '(' in 'Γ(x'"},
      {"Γ(", "unterminated '(' in 'Γ('"},
      {"inst()", "inst() requires an argument"},
      {"Γ(  )", "Γ() requires an argument"},
      {"f(x)", "unknown form f(…)"},
      {"?a -> f(x)", "unknown form f(…)"},
  };
  for (const auto& [text, want] : cases) {
    auto r = TypeExpr::parse(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), want);
  }
}

TEST(TypeExprParse, TextForms) {
  // Quoted text prints bare, typeof(e) prints as e, G as Γ, Any and blank as ⊤ and None as ∅. Raw
  // text keeps its exact blanks, so '->' between holes prints with no spaces.
  const std::pair<std::string, std::string> cases[] = {
      {"'x'", "x"},       {"typeof(e)", "e"}, {"G(x)", "Γ(x)"},  {"Any", "⊤"},
      {"", "⊤"},          {"None", "∅"},      {"inst(f)", "inst(f)"},
      {"?a -> ?b", "?a -> ?b"}, {"?a'->'?b", "?a->?b"},
  };
  for (const auto& [text, want] : cases) {
    auto r = TypeExpr::parse(text);
    ASSERT_TRUE(r.ok()) << text;
    EXPECT_EQ(r->to_string(), want) << text;
  }
}

TEST(TypeExprParse, EqualityAndHash) {
  // Blanks around the pattern are trimmed before comparing, but blanks inside it are raw atoms
  // that count.
  auto a = TypeExpr::parse("?a -> ?b"), b = TypeExpr::parse(" ?a -> ?b "), c = TypeExpr::parse("?a->?b");
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_NE(*a, *c);
  // Same text, different atoms.
  EXPECT_NE(*TypeExpr::parse("'x'"), *TypeExpr::parse("x"));
}

TEST(LexerHelpers, TakeUntilAndWhile) {
  // take_until returns the text from the start index up to the delimiter, plus the delimiter's
  // index. From 3 in ab'cd' that is "cd" and 5. From 6, from past the end, or when no delimiter
  // follows, it returns nothing.
  std::u32string s = U"ab'cd'";
  auto t = syntax::take_until(s, 3, U'\'');
  ASSERT_TRUE(t);
  EXPECT_EQ(t->first, "cd");
  EXPECT_EQ(t->second, 5u);
  t = syntax::take_until(s, 5, U'\'');
  ASSERT_TRUE(t);
  EXPECT_EQ(t->first, "");
  EXPECT_FALSE(syntax::take_until(s, 6, U'\''));
  EXPECT_FALSE(syntax::take_until(s, 60, U'\''));
  EXPECT_FALSE(syntax::take_until(s, 0, U'x'));

  // take_while returns the run of name characters and the index after it. At a non-name character,
  // or past the end, it returns the run empty and the index unchanged.
  std::u32string w = U"τ_1+x";
  auto [run, next] = syntax::take_while(w, 0);
  EXPECT_EQ(run, "τ_1");
  EXPECT_EQ(next, 3u);
  auto [none, same] = syntax::take_while(w, 3);
  EXPECT_EQ(none, "");
  EXPECT_EQ(same, 3u);
  EXPECT_EQ(syntax::take_while(w, 99).second, 99u);
}

TEST(LexerHelpers, CallAtom) {
  // G and Γ both give Ctx. The argument is kept as given, inner blanks included, and an empty
  // argument is refused.
  EXPECT_EQ(*syntax::call_atom("G", "x"), (Atom{K::Ctx, "x"}));
  EXPECT_EQ(*syntax::call_atom("Γ", "x"), (Atom{K::Ctx, "x"}));
  EXPECT_EQ(*syntax::call_atom("inst", "x"), (Atom{K::Inst, "x"}));
  EXPECT_EQ(*syntax::call_atom("typeof", "a b"), (Atom{K::Ref, "a b"}));
  EXPECT_EQ(syntax::call_atom("typeof", "").error(), "typeof() requires an argument");
  EXPECT_EQ(syntax::call_atom("Ty", "x").error(), "unknown form Ty(…)");
}

TEST(TyExprValue, TextAndEquality) {
  TyExpr t = TyExpr::app("Ty", {TyExpr::var("a"), TyExpr::raw("int")});
  // An app prints as name(args), with arguments joined by ", ", raw text in quotes and vars with
  // '?'.
  EXPECT_EQ(t.to_string(), "Ty(?a, 'int')");
  EXPECT_EQ(TyExpr::app("f", {}).to_string(), "f()");
  EXPECT_EQ(TyExpr::app("F", {TyExpr::ref("x"), TyExpr::ctx("y"), TyExpr::inst("z"), TyExpr::top(),
                              TyExpr::empty(), TyExpr::app("G", {TyExpr::raw("")})})
                .to_string(),
            "F(x, Γ(y), inst(z), ⊤, ∅, G(''))");
  TyExpr copy = t;
  EXPECT_EQ(copy, t);
  // The copy is independent: changing its argument leaves t as it was.
  copy.args[1].text = "bool";
  EXPECT_NE(copy, t);
  EXPECT_NE(TyExpr::var("a"), TyExpr::ref("a"));
  EXPECT_NE(TyExpr::app("f", {TyExpr::var("a")}), TyExpr::app("f", {TyExpr::var("a"), TyExpr::var("a")}));
  // Assigning a subtree to its own root.
  t = t.args[0];
  EXPECT_EQ(t, TyExpr::var("a"));
  TyExpr u = TyExpr::app("f", {TyExpr::app("g", {TyExpr::var("x")})});
  u = std::move(u.args[0]);
  EXPECT_EQ(u.to_string(), "g(?x)");
}

TEST(TyExprValue, DeepTreesNeedNoCallStack) {
  constexpr size_t kDepth = 1'000'000;
  TyExpr deep = TyExpr::var("x");
  for (size_t k = 0; k < kDepth; ++k) {
    std::vector<TyExpr> args;
    args.push_back(std::move(deep));
    deep = TyExpr::app("f", std::move(args));
  }
  TyExpr copy = deep;
  EXPECT_EQ(copy, deep);
  std::string text = deep.to_string();
  // Each level adds "f(" and ")", three characters, around "?x". A million levels therefore give
  // 3·10⁶ + 2 characters.
  EXPECT_EQ(text.size(), kDepth * 3 + 2);
  EXPECT_TRUE(text.starts_with("f(f(f("));
  copy = TyExpr::top();  // frees the deep copy
  EXPECT_EQ(copy, TyExpr::top());
}

}  // namespace
