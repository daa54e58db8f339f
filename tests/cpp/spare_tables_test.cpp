// Chart storage left behind by a parser and taken up by the next one on
// the thread: parses on it give exactly what parses on fresh storage give,
// and the spare stays within its bound.
#include "engine/parse/spare_tables.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/parse/parser.h"
#include "engine/synth/synthesizer.h"
#include "parse_fixture.h"
#include "semantics/runtime.h"
#include "synth_languages.h"

namespace tavrel {
namespace {

using engine::parse::TypedParser;
namespace parser = engine::parse::parser;

// Runs `f` with the thread's spare on or off, restoring the bound after.
template <class F>
void with_spare(bool on, F&& f) {
  const size_t limit = parser::spare_tables_limit();
  if (!on) parser::set_spare_tables_limit(0);
  f();
  parser::set_spare_tables_limit(limit);
}

// Everything a parse gives that reused storage could move: the outcome,
// every node with its evidence id, the steps and the bytes counted.
std::string record(TypedParser& p, std::string_view text) {
  auto r = p.parse(text, 0);
  std::string out = r ? testing::forest_text(r.value()) : "error " + r.error().to_string();
  out += "\nsteps " + std::to_string(p.steps()) + " bytes " + std::to_string(p.tables.bytes()) + " " +
         std::to_string(p.arena.bytes());
  for (size_t id = 0; id < p.arena.node_count(); ++id) {
    const auto* n = p.arena.node(id);
    out += "\n" + std::to_string(n->nt) + " " + std::to_string(n->start) + " " + std::to_string(n->end) + " " +
           std::to_string(n->evidence) + " " + std::to_string(static_cast<int>(n->status));
  }
  return out;
}

engine::grammar::SPG right_list() {
  return testing::GrammarBuilder().named("w", testing::word_re()).alt("L", {"%w", "','", "L"}).alt("L", {"%w"}).build();
}

std::string list_text(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += i ? ",a" : "a";
  return text;
}

// Large, small, refused by a bound, malformed, large again: each parse on
// a new parser, which starts from the storage the one before left.
TEST(SpareTablesTest, ParsesOnReusedStorageMatchFreshOnes) {
  struct Case {
    std::string text;
    size_t max_steps = 64'000'000;
  };
  const std::vector<Case> cases = {{list_text(400)}, {list_text(2)}, {list_text(600), 5000}, {"a,,a"}, {list_text(300)},
                                   {list_text(700)}, {""},           {list_text(50)}};
  const auto g = right_list();
  auto run_all = [&] {
    std::vector<std::string> out;
    for (const Case& c : cases) {
      TypedParser p(g, semantics::runtime::TypingRuntime(g));
      p.limits.max_steps = c.max_steps;
      out.push_back(record(p, c.text));
    }
    return out;
  };
  std::vector<std::string> fresh, reused;
  with_spare(false, [&] { fresh = run_all(); });
  with_spare(true, [&] { reused = run_all(); });
  ASSERT_EQ(fresh.size(), reused.size());
  EXPECT_NE(fresh[2].find("parse too large"), std::string::npos);
  for (size_t i = 0; i < fresh.size(); ++i) EXPECT_EQ(fresh[i], reused[i]) << "case " << i;
}

// The same through synthesizers of typed and untyped languages: random
// inputs of varying length that parse, some with a token after them that
// makes them fail.
TEST(SpareTablesTest, SynthesizersOnReusedStorageMatchFreshOnes) {
  for (const auto& lang : testing::languages()) {
    std::mt19937 rng(7);
    std::vector<std::string> inputs;
    engine::synth::Synthesizer builder(lang.grammar, "");
    for (size_t round = 0; round < 9; ++round) {
      builder.set_input("");
      (void)builder.parse_with(lang.ctx);
      const size_t n = (round % 3 == 1) ? rng() % 4 : 30 + rng() % 40;
      for (size_t i = 0; i < n; ++i) {
        const std::string token = (i ? " " : "") + lang.tokens[rng() % lang.tokens.size()];
        if (builder.try_feed(token)) builder.set_input(builder.input + token);
      }
      inputs.push_back(builder.input);
      if (round % 2) inputs.push_back(builder.input + " " + lang.tokens[rng() % lang.tokens.size()]);
    }
    auto run_all = [&] {
      std::vector<std::string> out;
      for (const std::string& text : inputs) {
        engine::synth::Synthesizer s(lang.grammar, text);
        auto r = s.parse_with(lang.ctx);
        std::string line = r ? testing::forest_text(*r) : "error " + r.error();
        auto fed = s.feed_with(" " + lang.tokens[text.size() % lang.tokens.size()], lang.ctx);
        line += fed ? testing::forest_text(*fed) : "error " + fed.error();
        out.push_back(line);
      }
      return out;
    };
    std::vector<std::string> fresh, reused;
    with_spare(false, [&] { fresh = run_all(); });
    with_spare(true, [&] { reused = run_all(); });
    for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(fresh[i], reused[i]) << lang.name << ": " << inputs[i];
  }
}

// A parser keeps its storage as the thread's spare only within the bound;
// the next parser takes it, and a forked parser's tables are its own.
TEST(SpareTablesTest, SpareStaysBounded) {
  const auto g = right_list();
  const size_t limit = parser::spare_tables_limit();
  parser::set_spare_tables_limit(size_t{1} << 20);
  {
    TypedParser p(g, semantics::runtime::TypingRuntime(g));
    ASSERT_TRUE(p.parse(list_text(1500), 0));
    ASSERT_GT(p.tables.bytes(), size_t{1} << 20);
    ASSERT_TRUE(p.parse(list_text(3), 0));
  }
  EXPECT_EQ(parser::spare_tables_bytes(), 0u);
  {
    TypedParser p(g, semantics::runtime::TypingRuntime(g));
    ASSERT_TRUE(p.parse(list_text(100), 0));
  }
  const size_t kept = parser::spare_tables_bytes();
  EXPECT_GT(kept, 0u);
  EXPECT_LE(kept, size_t{1} << 20);
  {
    TypedParser p(g, semantics::runtime::TypingRuntime(g));
    EXPECT_EQ(parser::spare_tables_bytes(), 0u);
    ASSERT_TRUE(p.parse(list_text(5), 0));
    TypedParser trial = p.fork(__FILE__, __LINE__);
    ASSERT_TRUE(trial.parse(list_text(20), 0));
    auto again = p.parse(list_text(5), 0);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again.value().is_complete());
    // A moved-from parser leaves nothing behind.
    TypedParser moved = std::move(trial);
  }
  EXPECT_GE(parser::spare_tables_bytes(), kept);
  parser::set_spare_tables_limit(0);
  EXPECT_EQ(parser::spare_tables_bytes(), 0u);
  parser::set_spare_tables_limit(limit);
}

}  // namespace
}  // namespace tavrel
