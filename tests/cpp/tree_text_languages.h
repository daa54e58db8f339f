// The forests the tree-text tests draw: random live inputs of the
// synthesizer tests' languages, of words of one to four UTF-8 bytes per
// character (long ASCII runs among them) and of an ambiguous grammar.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "engine/structure/ast.h"
#include "engine/synth/synthesizer.h"
#include "synth_languages.h"

namespace tavrel::testing {

inline std::vector<Language> tree_text_languages() {
  std::vector<Language> out = languages();
  out.push_back({"words",
                 must_load("W ::= /\\S+/\nS ::= S W | W\n"),
                 {},
                 {"a", "\xC3\xA9", "\xC3\xBF", "\xC4\x80", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x98\x80",
                  "abcdefghijklmnopq", "a\xF0\x9F\x98\x80\xC3\xA9",
                  "\xC3\xA9"
                  "1234567890abcdef\xC3\xA9"}});
  out.push_back({"ambiguous", must_load("S ::= S S | S '+' S | 'a' | /[0-9]+/\n"), {}, {"a", "+", "7"}});
  return out;
}

// Calls check(forest, what) on the forests of `rounds` random live inputs
// of each language; returns how many there were.
template <class Check>
size_t for_each_tree_text_forest(unsigned seed, int rounds, Check&& check) {
  std::mt19937 rng(seed);
  size_t forests = 0;
  for (Language& lang : tree_text_languages()) {
    engine::synth::Synthesizer s(lang.grammar, "");
    for (int round = 0; round < rounds; ++round) {
      set_random_live_input(s, lang, rng);
      auto forest = s.parse_with(lang.ctx);
      if (!forest) continue;
      check(*forest, lang.name + " '" + s.input() + "'");
      ++forests;
    }
  }
  return forests;
}

// Two odd forests made from the forest of "ab cd" under a words grammar:
// one with a root past the arena (drawn as "?"), one whose segment text is
// not UTF-8.
struct OddForests {
  engine::structure::ast::FusionAST past_arena;
  engine::structure::ast::FusionAST not_utf8;
};
inline OddForests odd_forests() {
  engine::synth::Synthesizer s(must_load("W ::= /\\S+/\nS ::= S W | W\n"), "ab cd");
  auto forest = s.parse_with({});
  EXPECT_TRUE(forest) << forest.error();
  OddForests out{*forest, *forest};
  out.past_arena.roots.insert(out.past_arena.roots.begin(), forest->arena.node_count() + 3);
  out.not_utf8.segments[1].text = "c\xFF";
  return out;
}

}  // namespace tavrel::testing
