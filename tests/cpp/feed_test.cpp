// Synthesizer::feed_with and parse_cached against the plain paths they
// shorten: two synthesizers take the same steps (feeds and parses that
// succeed and fail, context changes, new inputs), one through the fast call
// and one through the plain one, and must agree on every result, tree text
// (evidence ids) included, and on their stores.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/synth/synthesizer.h"
#include "parse_fixture.h"
#include "synth_languages.h"

namespace tavrel {
namespace {

using engine::synth::Synthesizer;
using testing::Language;
using typing::context::Context;

std::string shown(const Result<engine::structure::ast::FusionAST>& r) {
  return r ? testing::forest_text(*r) : "error: " + r.error();
}

std::string stores(const Synthesizer& s) {
  return std::to_string(s.runtime().evidence->size()) + "/" + std::to_string(s.runtime().contexts->size()) + "/" +
         std::to_string(s.runtime().transitions->size());
}

TEST(Feed, AgreesWithThePlainPath) {
  std::mt19937 rng(99);
  for (const Language& lang : testing::languages()) {
    Synthesizer fast(lang.grammar, ""), plain(lang.grammar, "");
    const Context other = lang.ctx.shadow("w", typing::term::Term::top());
    for (int step = 0; step < 120; ++step) {
      const std::string what = lang.name + " step " + std::to_string(step) + " after '" + plain.input() + "'";
      const unsigned r = rng() % 20;
      if (r == 0) {
        // Start over, sometimes from an input never parsed.
        fast = Synthesizer(lang.grammar, "");
        plain = Synthesizer(lang.grammar, "");
        continue;
      }
      if (r == 1) {
        const std::string text = lang.tokens[rng() % lang.tokens.size()];
        fast.set_input(text);
        plain.set_input(text);
        continue;
      }
      std::string token = (rng() % 3 ? " " : "") + lang.tokens[rng() % lang.tokens.size()];
      if (r == 2) token = "@";  // the input dies
      const Context& ctx = r == 3 ? other : lang.ctx;
      ASSERT_EQ(shown(fast.feed_with(token, ctx)), shown(plain.feed_with_plain(token, ctx))) << what;
      ASSERT_EQ(fast.input(), plain.input()) << what;
      ASSERT_EQ(stores(fast), stores(plain)) << what;
      ASSERT_EQ(static_cast<bool>(fast.cache()), static_cast<bool>(plain.cache())) << what;
      if (rng() % 4 == 0) {
        ASSERT_EQ(shown(fast.ast()), shown(plain.ast())) << what;
      }
    }
  }
}

// parse_cached (which the module's calls go through) and parse_with
// against the two whole parses they stand for: the same forest or failure,
// the same stores and cache, over generated inputs that parse, stay live
// or die.
TEST(Parse, CachedForestAgreesWithThePlainPath) {
  std::mt19937 rng(41);
  for (const Language& lang : testing::languages()) {
    Synthesizer fast(lang.grammar, ""), plain(lang.grammar, "");
    const Context other = lang.ctx.shadow("w", typing::term::Term::top());
    for (int step = 0; step < 80; ++step) {
      std::string text;
      for (unsigned n = rng() % 7; n > 0; --n) text += (rng() % 3 ? " " : "") + lang.tokens[rng() % lang.tokens.size()];
      if (rng() % 8 == 0) text += "@";
      const std::string what = lang.name + " step " + std::to_string(step) + " on '" + text + "'";
      if (rng() % 3) {
        fast.set_input(text);
        plain.set_input(text);
      }
      const Context& ctx = rng() % 4 == 0 ? other : lang.ctx;
      std::string got;
      if (rng() % 2) {
        auto f = fast.parse_cached(ctx);
        got = f ? testing::forest_text(**f) : "error: " + f.error();
      } else {
        got = shown(fast.parse_with(ctx));
      }
      ASSERT_EQ(got, shown(plain.parse_with_plain_for_testing(ctx))) << what;
      ASSERT_EQ(stores(fast), stores(plain)) << what;
      ASSERT_EQ(static_cast<bool>(fast.cache()), static_cast<bool>(plain.cache())) << what;
    }
  }
}

}  // namespace
}  // namespace tavrel
