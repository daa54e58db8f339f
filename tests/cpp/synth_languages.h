// Languages for the synthesizer tests that compare a fast path with the
// plain one: untyped and typed grammars (contexts, effects, a rewrite
// rule), each with an initial context and the tokens inputs are drawn from.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/grammar/spg.h"
#include "engine/synth/synthesizer.h"
#include "grammar_fixture.h"
#include "typing/context.h"
#include "typing/term.h"

namespace tavrel::testing {

using engine::grammar::SPG;
using typing::context::Context;
using typing::term::Term;

inline constexpr const char* kExpr = R"(Term ::= '(' Expr ')' | /[0-9]+/ | /[a-z]+/
Expr ::= Expr '+' Term | Expr '*' Term | Term
)";

// Specials that are prefixes of one another, so appended text re-cuts the
// end of the input: '=' / '==' / '=>', '-' / '->', 'in' / 'int'.
inline constexpr const char* kMerging = R"(A ::= /[a-z]+/ | /[0-9]+/ | 'int' | 'in'
Op ::= '=' | '==' | '=>' | '->' | '-'
S ::= S Op A | A
)";

struct Language {
  std::string name;
  SPG grammar;
  Context ctx;
  std::vector<std::string> tokens;  // prefixes are drawn from these
};

inline std::vector<Language> languages() {
  std::vector<Language> out;
  out.push_back({"parens", must_load("E ::= '(' E ')' | 'x'\n"), {}, {"(", ")", "x"}});
  out.push_back({"expr", must_load(kExpr), {}, {"1", "42", "x", "foo", "+", "*", "(", ")"}});
  out.push_back({"json",
                 must_load(grammar_file("json.tav")),
                 {},
                 {"{", "}", "[", "]", ":", ",", "true", "false", "null", "\"k1\"", "12", "-3.5"}});
  out.push_back({"merging", must_load(kMerging), {}, {"a", "in", "int", "7", "=", "==", "=>", "->", "-"}});
  {
    SPG g = must_load(let_lang_text());
    auto fn = Term::parse(g, "?a -> ?b");
    EXPECT_TRUE(fn) << fn.error();
    Context ctx = Context().shadow("y", fn ? *fn : Term::top()).shadow("n", Term::parse(g, "Nat").value());
    out.push_back({"let",
                   std::move(g),
                   ctx,
                   {"let", "fn", "x", "y", "n", "z", "=", "in", ":", "Int", "Nat", "->", "=>", "(", ")", "1", "23"}});
  }
  {
    SPG g = must_load(grammar_file("decl_use.tav"));
    out.push_back({"decl", std::move(g), Context().shadow("b", Term::top()), {"let", "a", "b", "x"}});
  }
  return out;
}

// Sets a random live prefix of up to 15 tokens of `lang` as the input of
// `s`: each token is kept only when the input with it still parses.
inline void set_random_live_input(engine::synth::Synthesizer& s, const Language& lang, std::mt19937& rng) {
  s.set_input("");
  (void)s.parse_with(lang.ctx);
  const size_t n = rng() % 16;
  for (size_t i = 0; i < n; ++i) {
    const std::string token = (i ? " " : "") + lang.tokens[rng() % lang.tokens.size()];
    if (s.try_feed(token)) s.set_input(s.input() + token);
  }
}

}  // namespace tavrel::testing
