// Synthesizer::mask: its trials leave nothing behind (stores, counters and
// every later result stay as if it had not run), and it answers exactly what
// one plain trial parse per candidate answers, over generated grammars,
// prefixes and candidates, near the parse bounds included.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/synth/synthesizer.h"
#include "parse_fixture.h"
#include "semantics/ledger.h"
#include "synth_languages.h"
#include "typing/domain.h"

namespace tavrel {
namespace {

using engine::synth::Synthesizer;
using testing::Language;
using testing::languages;
namespace domain = typing::domain;

// Sizes of the shared stores and the counters: what a mask must not move.
struct Footprint {
  size_t evidence, contexts, transitions;
  uint64_t rid, inst;
  bool operator==(const Footprint&) const = default;
};
Footprint footprint(const Synthesizer& s) {
  return {s.runtime().evidence->size(), s.runtime().contexts->size(), s.runtime().transitions->size(),
          domain::rid::NEXT.load(), domain::instantiate::NEXT.load()};
}

// The harness every mask must pass: its answers are the plain path's and
// try_feed's, candidate by candidate, and it leaves no footprint.
void expect_mask_agrees(Synthesizer& s, const std::vector<std::string>& candidates, const std::string& what) {
  const Footprint before = footprint(s);
  const std::vector<bool> fast = s.mask(candidates);
  ASSERT_EQ(footprint(s), before) << what;
  // Each last segment's text read by lookups gets a trial of its own.
  s.set_trials_share_reads_for_testing(false);
  const std::vector<bool> unshared = s.mask(candidates);
  s.set_trials_share_reads_for_testing(true);
  const std::vector<bool> plain = s.mask_plain(candidates);
  ASSERT_EQ(footprint(s), before) << what;
  semantics::runtime::LedgerScope keep(s.runtime());
  for (size_t i = 0; i < candidates.size(); ++i) {
    const bool tried = static_cast<bool>(s.try_feed(candidates[i]));
    EXPECT_EQ(plain[i], tried) << what << " candidate '" << candidates[i] << "'";
    EXPECT_EQ(fast[i], plain[i]) << what << " candidate '" << candidates[i] << "'";
    EXPECT_EQ(unshared[i], plain[i]) << what << " candidate '" << candidates[i] << "'";
  }
}

// A prefix of `n` tokens joined by random whitespace (or none), sometimes
// cut inside its last token, sometimes ending in whitespace.
std::string random_prefix(std::mt19937& rng, const std::vector<std::string>& tokens, size_t n) {
  static const char* seps[] = {" ", " ", " ", "", "  ", "\t", "\n"};
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i) out += seps[rng() % 7];
    out += tokens[rng() % tokens.size()];
  }
  const unsigned r = rng() % 6;
  if (r == 0 && !out.empty()) out.resize(out.size() - 1 - rng() % std::min<size_t>(out.size(), 2));
  if (r == 1) out += " ";
  // A token no terminal scans, or only starts, before the end: dead inputs
  // and inputs that only an empty candidate leaves live.
  if (r == 2) out += std::string(" ") + (rng() % 2 ? "@" : "\"k") + " ";
  return out;
}

size_t forest_tree_text_size(const engine::structure::ast::FusionAST& f) {
  auto text = engine::structure::ast::forest_tree_text(f);
  return text ? text->size() : 0;
}

std::vector<std::string> random_candidates(std::mt19937& rng, const std::vector<std::string>& tokens) {
  std::vector<std::string> out = {"", " ", " \t ", "@", "#!", "λ", "\"open", ")))", "x y", " 1 2"};
  for (const std::string& t : tokens) {
    out.push_back(t);
    out.push_back(" " + t);
    out.push_back("\t " + t + " ");                 // the same segments as " " + t
    out.push_back(t.substr(0, 1));                  // may merge with the last token
    out.push_back(t.substr(t.size() > 1 ? 1 : 0));  // may complete a cut one
  }
  for (int i = 0; i < 6; ++i) out.push_back(" " + tokens[rng() % tokens.size()] + " " + tokens[rng() % tokens.size()]);
  return out;
}

TEST(Mask, AgreesWithThePlainPathOnGeneratedInputs) {
  std::mt19937 rng(20261212);
  for (Language& lang : languages()) {
    Synthesizer s(lang.grammar, "");
    for (int round = 0; round < 24; ++round) {
      const size_t n = round < 4 ? round : 1 + rng() % 12;
      s.set_input(random_prefix(rng, lang.tokens, n));
      (void)s.parse_with(lang.ctx);
      expect_mask_agrees(s, random_candidates(rng, lang.tokens), lang.name + " after '" + s.input() + "'");
    }
  }
}

// Near the node and step bounds some candidates pass a bound that the
// prefix alone stays under; the answers still agree.
TEST(Mask, AgreesNearTheParseBounds) {
  std::mt19937 rng(7);
  for (Language& lang : languages()) {
    Synthesizer s(lang.grammar, "");
    for (int round = 0; round < 6; ++round) {
      s.set_input(random_prefix(rng, lang.tokens, 4 + rng() % 8));
      auto forest = s.parse_with(lang.ctx);
      const size_t nodes = forest ? forest->arena.node_count() : 0;
      const size_t steps = s.parser().steps();
      engine::parse::parser::Limits bounds{.max_nodes = nodes + round % 3};
      if (round < 3) bounds.max_steps = steps + round * 4;
      s.set_limits(bounds);
      expect_mask_agrees(s, random_candidates(rng, lang.tokens), lang.name + " bounded, '" + s.input() + "'");
      s.set_limits({});
    }
  }
}

// Every candidate takes its own trial (no shared answers, no filter), so
// the trials resumed from the chart of the settled segments meet every kind
// of tail, over longer prefixes, typed languages included.
TEST(Mask, ResumedTrialsAgreeForEveryCandidate) {
  std::mt19937 rng(1207);
  for (Language& lang : languages()) {
    Synthesizer s(lang.grammar, "");
    s.set_mask_shares_trials_for_testing(false);
    for (int round = 0; round < 30; ++round) {
      s.set_input(random_prefix(rng, lang.tokens, rng() % 40));
      (void)s.parse_with(lang.ctx);
      expect_mask_agrees(s, random_candidates(rng, lang.tokens), lang.name + " unshared, '" + s.input() + "'");
    }
  }
}

// What one resumed trial predicts past the shared chart is gone for the
// next: here a waiter for X after 'x' would let "y w q" finish A. (The
// last rule's nonterminal is the start.)
TEST(Mask, ResumedTrialsLeaveNoWaitersBehind) {
  Synthesizer s(testing::must_load("A ::= 'x' X\nB ::= 'y' X 'z'\nX ::= 'w'\nS ::= 'p' A 'q' | 'p' B\n"), "p ");
  for (bool shares : {true, false}) {
    s.set_mask_shares_trials_for_testing(shares);
    const std::vector<std::string> candidates = {"x", "y w q", "y w z", "x w q", "x", "y w q"};
    const std::vector<bool> expected = {true, false, true, true, true, false};
    EXPECT_EQ(s.mask(candidates), expected);
    EXPECT_EQ(s.mask_plain(candidates), expected);
  }
}

// Long live prefixes (grown a token at a time, each kept only when the
// input still parses): the shared chart holds hundreds of positions.
TEST(Mask, ResumedTrialsAgreeAfterLongLivePrefixes) {
  std::mt19937 rng(4242);
  for (Language& lang : languages()) {
    Synthesizer s(lang.grammar, "");
    s.set_mask_shares_trials_for_testing(false);
    (void)s.parse_with(lang.ctx);
    for (int step = 0; step < 160; ++step) {
      const std::string token = " " + lang.tokens[rng() % lang.tokens.size()];
      if (s.try_feed(token)) s.set_input(s.input() + token);
      if (step % 40 == 39) {
        (void)s.parse_with(lang.ctx);
        expect_mask_agrees(s, random_candidates(rng, lang.tokens), lang.name + " long, '" + s.input() + "'");
      }
    }
  }
}

// The same near the bounds, where a resumed trial leaves the candidates
// that come close to a bound to a whole trial.
TEST(Mask, ResumedTrialsAgreeNearTheParseBounds) {
  std::mt19937 rng(99);
  for (Language& lang : languages()) {
    Synthesizer s(lang.grammar, "");
    s.set_mask_shares_trials_for_testing(false);
    for (int round = 0; round < 8; ++round) {
      s.set_input(random_prefix(rng, lang.tokens, 6 + rng() % 20));
      auto forest = s.parse_with(lang.ctx);
      const size_t nodes = forest ? forest->arena.node_count() : 0;
      const size_t steps = s.parser().steps();
      // Bounds that the shared chart alone fits in twice over, and some
      // candidates not.
      engine::parse::parser::Limits bounds{.max_nodes = 2 * nodes + round % 4};
      if (round % 2) bounds.max_steps = 2 * steps + 8 * round;
      s.set_limits(bounds);
      if (round == 7) s.set_text_budget(forest ? forest_tree_text_size(*forest) + 40 : 100);
      expect_mask_agrees(s, random_candidates(rng, lang.tokens), lang.name + " unshared bounded, '" + s.input() + "'");
      s.set_limits({});
      s.set_text_budget(engine::structure::ast::kTreeTextBudget);
    }
  }
}

// Untyped tails of one shape share a trial: texts of every length that the
// same terminals take, equal to one another or to the input's texts, under
// an ambiguous grammar too (whose nodes merge on equal evidence), with tree
// text bounds from loose to tight.
TEST(Mask, TailsOfOneShapeAgree) {
  std::vector<Language> langs = languages();
  langs.push_back({"ambiguous", testing::must_load("A ::= A A | /[a-z]+/ | 'x' | /[0-9]+/\n"), {}, {"x", "ab", "7"}});
  std::mt19937 rng(5);
  for (Language& lang : langs) {
    Synthesizer s(lang.grammar, "");
    for (int round = 0; round < 6; ++round) {
      s.set_input(random_prefix(rng, lang.tokens, 2 + rng() % 8));
      auto forest = s.parse_with(lang.ctx);
      std::vector<std::string> candidates;
      for (size_t len : {1, 2, 3, 5, 8, 40, 3000}) {
        const std::string q(len, 'q'), x(len, 'x'), y(len, 'y'), seven(len, '7');
        for (const std::string& c : {q, seven, "\"" + q + "\"", x + " " + x, x + " " + y, q + " " + seven})
          candidates.push_back(" " + c);
      }
      for (const std::string& t : lang.tokens) {
        candidates.push_back(" " + t + " " + t);
        candidates.push_back(" " + t + " " + lang.tokens[rng() % lang.tokens.size()]);
      }
      const size_t size = forest ? forest_tree_text_size(*forest) : 100;
      // Twice the size and a little more: a short tail fits within the
      // margin, the same shape with long texts passes the bound.
      for (size_t budget : {engine::structure::ast::kTreeTextBudget, 400 * size, 50 * size, 2 * size + 100,
                            2 * size + 200, 2 * size + 400, size + 60}) {
        s.set_text_budget(budget);
        expect_mask_agrees(s, candidates, lang.name + " budget " + std::to_string(budget) + ", '" + s.input() + "'");
      }
      s.set_text_budget(engine::structure::ast::kTreeTextBudget);
    }
  }
}

// The trials of one mask share typing runs where the ids those runs read
// name the same values. Names of different types in a chain of lets make
// later trials meet the ids an earlier trial made with other values at
// them (the name's type, the types of the lets around it): the answers
// stay those of trials that share nothing, and of whole trials.
TEST(Mask, TrialsShareVerdictsOnlyWhereTheirIdsNameTheSame) {
  Language lang = languages()[4];
  ASSERT_EQ(lang.name, "let");
  const std::vector<std::string> names = {"a", "b", "ab", "abc", "c", "x", "y", "n", "q"};
  const std::vector<std::string> prefixes = {
      "let a = 1 in let b = fn x : Int => x in let ab = fn q : Bool => q in let abc = ( b a ) in",
      "let a = 1 in let b = fn x : Int => x in let ab = fn q : Bool => q in let abc = ( b a ) in ( b",
      "let a = fn x : Nat => x in let b = 2 in let ab = ( a b ) in fn q : Int => let c = q in ( a",
      "let ab = 1 in let a = fn q : Int -> Int => q in let b = ( a fn x : Int => x ) in let c = ( b",
      "let a = 1 in let b = fn x : Int => x in let abc = ( y a ) in let c = ( b abc ) in fn q : Nat =>",
      "let g = fn p : Int -> Int => ( p 1 ) in ( g",
      "let g = fn p : Int -> Int => ( p 1 ) in let h = ( g",
  };
  std::vector<std::string> candidates = {" (", " 1", " fn", " let", ")", " ) )", " in"};
  // Functions whose types the prefix has not made: each trial gives its
  // own a new id, the same in every trial, and the application around it
  // types or fails by what that id names (Nat rewrites to Int).
  for (const char* ty : {"Bool", "Nat", "Int", "Bool -> Int", "Nat -> Nat", "( Int -> Int )", "Bool -> Bool"})
    for (const char* rest : {" => z )", " => 1 )", " => z ) in"})
      candidates.push_back(std::string(" fn z : ") + ty + rest);
  for (const std::string& name : names) {
    for (size_t len = 1; len <= name.size(); ++len) {
      candidates.push_back(" " + name.substr(0, len));
      candidates.push_back(name.substr(0, len));
      candidates.push_back(" " + name.substr(0, len) + " )");
    }
    candidates.push_back(" ( " + name);
    candidates.push_back(" " + name + " in");
  }
  std::mt19937 rng(99);
  for (size_t i = 0; i < prefixes.size() + 12; ++i) {
    Synthesizer shared(lang.grammar, ""), alone(lang.grammar, "");
    alone.set_trials_share_verdicts_for_testing(false);
    if (i < prefixes.size()) {
      shared.set_input(prefixes[i]);
    } else {
      testing::set_random_live_input(shared, lang, rng);
    }
    alone.set_input(shared.input());
    (void)shared.parse_with(lang.ctx);
    (void)alone.parse_with(lang.ctx);
    const std::string what = "'" + shared.input() + "'";
    EXPECT_EQ(shared.mask(candidates), alone.mask(candidates)) << what;
    expect_mask_agrees(shared, candidates, what);
  }
}

// The calls of a generation loop around the masks: feeds that parse and
// feeds that fail, trials, masks twice over one input, a new context and
// new bounds. A mask may keep its chart for the next one; every answer
// stays the plain path's.
TEST(Mask, AgreesAlongAGenerationLoop) {
  std::mt19937 rng(31337);
  for (Language& lang : languages()) {
    Synthesizer s(lang.grammar, "");
    bool shares = true;
    (void)s.parse_with(lang.ctx);
    for (int step = 0; step < 48; ++step) {
      const std::string token = (rng() % 3 ? " " : "") + lang.tokens[rng() % lang.tokens.size()];
      const std::string what = lang.name + " step " + std::to_string(step) + ", '" + s.input() + "'";
      switch (rng() % 6) {
        case 0: {  // a feed that may fail; the token is taken back then
          const std::string before = s.input();
          if (!s.feed_with(token, lang.ctx)) {
            expect_mask_agrees(s, random_candidates(rng, lang.tokens), what + " after a failed feed");
            s.set_input(before);
          }
          break;
        }
        case 1: (void)s.try_feed(token); break;
        case 2:
          shares = !shares;
          s.set_mask_shares_trials_for_testing(shares);
          break;
        case 3:
          s.set_limits(rng() % 2 ? engine::parse::parser::Limits{.max_nodes = 40 + rng() % 200}
                                 : engine::parse::parser::Limits{});
          break;
        default:
          if (s.try_feed(token)) (void)s.feed_with(token, lang.ctx);
          break;
      }
      expect_mask_agrees(s, random_candidates(rng, lang.tokens), what);
      expect_mask_agrees(s, random_candidates(rng, lang.tokens), what + ", again");
    }
  }
}

// A mask after every feed, as generation runs: the chart kept from the
// last mask goes on over the segments each feed settles (tokens with and
// without a space before them, so some merge with the last one).
TEST(Mask, AgreesAfterEveryFeed) {
  std::mt19937 rng(808);
  for (Language& lang : languages()) {
    Synthesizer s(lang.grammar, "");
    (void)s.parse_with(lang.ctx);
    for (int step = 0; step < 40; ++step) {
      const std::string token = (rng() % 4 ? " " : "") + lang.tokens[rng() % lang.tokens.size()];
      if (!s.try_feed(token)) continue;
      ASSERT_TRUE(s.feed_with(token, lang.ctx));
      expect_mask_agrees(s, random_candidates(rng, lang.tokens), lang.name + " fed, '" + s.input() + "'");
    }
  }
}

// A decoder passes one vocabulary to every mask, and the synthesizer keeps
// what it made of it and of the input's settled segments. Along feeds, an
// input set anew (shorter, or other text), a new context and new bounds,
// each mask still answers as the plain path and leaves no footprint.
TEST(Mask, AgreesOverAKeptVocabulary) {
  std::mt19937 rng(4242);
  for (Language& lang : languages()) {
    Synthesizer s(lang.grammar, "");
    const auto vocab = std::make_shared<const engine::synth::Vocabulary>(random_candidates(rng, lang.tokens));
    typing::context::Context ctx = lang.ctx;
    (void)s.parse_with(ctx);
    for (int step = 0; step < 40; ++step) {
      const std::string token = (rng() % 3 ? " " : "") + lang.tokens[rng() % lang.tokens.size()];
      switch (step % 8) {
        case 0: s.set_input(s.input().substr(0, s.input().size() / 2)); break;
        case 1: s.set_input(random_prefix(rng, lang.tokens, rng() % 6) + (rng() % 2 ? " @ " : "")); break;
        case 2: ctx = step % 16 == 2 ? typing::context::Context() : lang.ctx; break;
        case 3: {
          engine::parse::parser::Limits limits;
          if (rng() % 2) limits.max_nodes = 60 + rng() % 200;
          s.set_limits(limits);
          break;
        }
        default:
          if (s.try_feed(token)) (void)s.feed_with(token, ctx);
          break;
      }
      (void)s.parse_with(ctx);
      const std::string what = lang.name + " step " + std::to_string(step) + ", '" + s.input() + "'";
      const Footprint before = footprint(s);
      const std::vector<bool> fast = s.mask_vocabulary(vocab);
      ASSERT_EQ(footprint(s), before) << what;
      const std::vector<bool> plain = s.mask_plain(vocab->texts());
      for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(fast[i], plain[i]) << what << " candidate '" << (*vocab)[i] << "'";
    }
  }
}

// What a typed synthesizer shows after feeding one more token: the tree text
// (evidence ids), every node's type (fresh names included), a trial's tree
// text and the store sizes. The counters start from fixed values so that
// two runs can be compared.
std::vector<std::string> later_results(const Language& lang, const std::string& input, const std::string& token,
                                       const std::vector<std::string>* masks) {
  domain::rid::NEXT = 1000;
  domain::instantiate::NEXT = 0;
  Synthesizer s(lang.grammar, input);
  (void)s.parse_with(lang.ctx);
  if (masks)
    for (int i = 0; i < 3; ++i) (void)s.mask(*masks);
  std::vector<std::string> out;
  auto fed = s.feed_with(token, lang.ctx);
  out.push_back(fed ? testing::forest_text(*fed) : fed.error());
  if (fed)
    for (size_t id = 0; id < fed->arena.node_count(); ++id) {
      auto ty = s.runtime().evidence_of(fed->arena.node(id)->evidence);
      out.push_back(ty ? ty->to_string() : "-");
    }
  auto tried = s.try_feed(" ");
  out.push_back(tried ? testing::forest_text(*tried) : tried.error());
  const Footprint f = footprint(s);
  out.push_back(std::to_string(f.evidence) + "/" + std::to_string(f.contexts) + "/" + std::to_string(f.transitions) +
                "/" + std::to_string(f.rid) + "/" + std::to_string(f.inst));
  return out;
}

TEST(Mask, LeavesLaterTypedResultsUnchanged) {
  const std::vector<std::string> masks = {"", " ", " x", "1", " y", ")", " (y", " n)", " let", "@", " fn q : Nat => q"};
  for (Language& lang : languages()) {
    if (lang.name != "let" && lang.name != "decl") continue;
    const std::string input = lang.name == "let" ? "let a = 1 in fn z : Int => (y" : "let a";
    const std::string token = lang.name == "let" ? " (y z))" : " a";
    const auto without = later_results(lang, input, token, nullptr);
    const auto with = later_results(lang, input, token, &masks);
    EXPECT_EQ(with, without) << lang.name;
    // The fed input parsed, with typed nodes.
    EXPECT_EQ(without[0].rfind("\nTree 0:", 0), 0u) << without[0];
    EXPECT_GT(without.size(), 4u);
  }
}

// A typed chart kept from one mask serves the next on the same input only
// when the stores are as that mask left them: masks in a row, and masks
// after a call that touched the stores, answer as whole trials do.
TEST(Mask, KeptTypedChartsAnswerAsWholeTrials) {
  std::mt19937 rng(41);
  for (Language& lang : languages()) {
    if (lang.name != "let" && lang.name != "decl") continue;
    Synthesizer s(lang.grammar, "");
    for (int round = 0; round < 12; ++round) {
      testing::set_random_live_input(s, lang, rng);
      (void)s.parse_with(lang.ctx);
      const std::vector<std::string> candidates = random_candidates(rng, lang.tokens);
      const std::vector<bool> plain = s.mask_plain(candidates);
      const Footprint before = footprint(s);
      for (int again = 0; again < 3; ++again) {
        EXPECT_EQ(s.mask(candidates), plain) << lang.name << " '" << s.input() << "' mask " << again;
        EXPECT_EQ(footprint(s), before);
      }
      (void)s.try_feed(candidates[rng() % candidates.size()]);
      EXPECT_EQ(s.mask(candidates), plain) << lang.name << " '" << s.input() << "' after a trial";
    }
  }
}

// Store sizes stay put over many masks; before, every trial added entries.
TEST(Mask, StoresDoNotGrowOverManyMasks) {
  for (Language& lang : languages()) {
    if (lang.name != "let") continue;
    Synthesizer s(lang.grammar, "fn z : Int => (y z");
    ASSERT_TRUE(s.parse_with(lang.ctx));
    const std::vector<std::string> candidates = {")", "@"};
    ASSERT_EQ(s.mask(candidates), (std::vector<bool>{true, false}));
    const Footprint before = footprint(s);
    for (int i = 0; i < 10000; ++i) {
      (void)s.mask(candidates);
      if (footprint(s) != before) {
        ADD_FAILURE() << "mask " << i << " left entries behind";
        break;
      }
    }
  }
}

}  // namespace
}  // namespace tavrel
