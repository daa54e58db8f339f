// A parser keeps its chart's storage from one parse to the next: a parse
// on storage that earlier parses (larger, smaller, stopped by a bound,
// malformed) left behind gives exactly what a parse on fresh storage gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/parse/parser.h"
#include "parse_fixture.h"
#include "semantics/runtime.h"

namespace tavrel {
namespace {

using engine::parse::TypedParser;

// Everything a parse gives that reused storage could move: the outcome,
// every node with its evidence id, the steps and the bytes counted.
std::string record(TypedParser& p, std::string_view text) {
  auto r = p.parse(text, 0);
  std::string out = r ? testing::forest_text(r.value()) : "error " + r.error().to_string();
  out += "\nsteps " + std::to_string(p.steps()) + " bytes " + std::to_string(p.tables().bytes()) + " " +
         std::to_string(p.arena().bytes());
  for (size_t id = 0; id < p.arena().node_count(); ++id) {
    const auto* n = p.arena().node(id);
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

struct Case {
  std::string text;
  size_t max_steps = 64'000'000;
};

// Large, small, refused by a bound, malformed, large again: one parser
// runs them in turn, and each gives what a new parser gives. The parsers
// share one runtime whose stores have seen every case, so evidence ids
// agree.
TEST(ReusedTablesTest, ParsesOnReusedStorageMatchFreshOnes) {
  const std::vector<Case> cases = {{list_text(400)}, {list_text(2)}, {list_text(600), 5000}, {"a,,a"}, {list_text(300)},
                                   {list_text(700)}, {""},           {list_text(50)}};
  const auto g = right_list();
  const semantics::runtime::TypingRuntime rt(g);
  TypedParser warm(g, rt);
  for (const Case& c : cases) (void)warm.parse(c.text, 0);

  TypedParser reused(g, rt);
  for (size_t i = 0; i < cases.size(); ++i) {
    TypedParser fresh(g, rt);
    fresh.set_limits({.max_steps = cases[i].max_steps});
    reused.set_limits({.max_steps = cases[i].max_steps});
    const std::string want = record(fresh, cases[i].text);
    EXPECT_EQ(record(reused, cases[i].text), want) << "case " << i;
    if (i == 2) {
      EXPECT_NE(want.find("parse too large"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tavrel
