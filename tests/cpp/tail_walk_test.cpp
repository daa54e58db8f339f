// The walk of a vocabulary's head trie: each candidate gets the tail that
// cutting rest + candidate gives, only candidates with a segment that no
// terminal scans are skipped, and candidates share a call only when their
// tails have one shape. Its parts (the pruning test, the growing word, the
// terminals' automaton) are checked against the tokenizer and the scan
// filter themselves, over generated rests and vocabularies.
#include "engine/synth/tail_walk.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/synth/settled_segments.h"
#include "engine/synth/synthesizer.h"
#include "semantics/ledger.h"
#include "support/text.h"
#include "synth_languages.h"

namespace tavrel::engine::synth {
namespace {

using grammar::Segment;
using grammar::Tokenizer;
using testing::Language;

// Copies the grammar's tokenizer by value and builds the copy, so every test works on its own
// built tokenizer and leaves the grammar's own tokenizer as it was.
Tokenizer built_tokenizer(const grammar::SPG& g) {
  Tokenizer t = *g.tokenizer;
  t.build();
  return t;
}

std::vector<Segment> cut_of(const Tokenizer& t, std::string_view text) {
  // A text that fails to tokenize records a nonfatal failure naming the text. The caller then gets
  // an empty cut and goes on, so one bad text doesn't stop the loop.
  auto r = t.tokenize(text);
  EXPECT_TRUE(r) << text;
  return r ? std::move(r).value() : std::vector<Segment>{};
}

// The languages of the synthesizer tests, and two whose specials hold a
// space or are not ASCII.
std::vector<Language> walk_languages() {
  // The first two added languages test specials that can grow into longer ones: "else" is a prefix
  // of "else if", and "λ" is a prefix of "λx". The quoted-string leaf lets a word hold spaces and
  // other bytes.
  std::vector<Language> out = testing::languages();
  out.push_back({"spaced",
                 testing::must_load("S ::= S 'else if' A | S 'else' A | A\nA ::= /[a-z]+/ | /[0-9]+/\n"),
                 {},
                 {"else if", "else", "a", "iff", "7"}});
  out.push_back(
      {"unicode",
       testing::must_load("S ::= S Op A | A\nOp ::= 'λ' | 'λx' | '→' | '_'\nA ::= /[a-zé]+/ | /\"[^\"]*\"/\n"),
       {},
       {"λ", "λx", "→", "_", "ab", "é", "\"k\""}});
  return out;
}

// Texts a decoder's vocabulary holds: the language's tokens and their
// pieces, with and without a space before, glued together, Unicode,
// blanks and newlines, the empty text, and repeats.
std::vector<std::string> random_vocabulary(std::mt19937& rng, const Language& lang) {
  // Each token longer than one byte also gives one random proper prefix of 1 to size-1 bytes. For
  // example, "else if" gives a prefix of 1 to 6 bytes. "λ" has two bytes, so its only prefix is
  // its first byte, which cuts the character in half.
  std::vector<std::string> pieces = lang.tokens;
  for (const std::string& t : lang.tokens)
    if (t.size() > 1) pieces.push_back(t.substr(0, 1 + rng() % (t.size() - 1)));
  for (const char* p : {"a", "q", "Z", "_", "0", "9", "\"",   "'",        "(", ")", "=",
                        "-", ">", ",", ":", "λ", "é", "日本", "\xc2\xa0", "@", "#"})
    pieces.push_back(p);
  // After any piece, one time in five, one of these blanks is glued on.
  static const char* blanks[] = {" ", "  ", "\n", "\t", " \n "};
  // The empty text, the lone blanks, and each token both bare and with a leading space are always
  // present, whatever the random draws give.
  std::vector<std::string> out = {"", " ", "\n", "  "};
  for (const std::string& t : lang.tokens) {
    out.push_back(t);
    out.push_back(" " + t);
  }
  // There are 400 random candidates. Each starts with a space half the time and glues 1 to 4
  // pieces.
  for (int i = 0; i < 400; ++i) {
    std::string c = rng() % 2 ? " " : "";
    for (size_t k = rng() % 4 + 1; k > 0; --k) {
      c += pieces[rng() % pieces.size()];
      if (rng() % 5 == 0) c += blanks[rng() % 5];
    }
    out.push_back(c);
  }
  // Twenty entries copy earlier ones, so the vocabulary holds duplicate texts under different
  // indices. The walk must still give each index at most once.
  for (int i = 0; i < 20; ++i) out.push_back(out[rng() % out.size()]);
  return out;
}

std::string random_input(std::mt19937& rng, const Language& lang) {
  // " " appears twice in the list, so a single space follows a token two times in five.
  static const char* seps[] = {" ", " ", "", "\n", "  "};
  std::string s;
  // Picks 0 to 7 tokens, so the input may be empty.
  for (size_t i = rng() % 8; i > 0; --i) {
    s += lang.tokens[rng() % lang.tokens.size()];
    s += seps[rng() % 5];
  }
  // One time in three the last byte is dropped. This removes a separator, or cuts into the last
  // token when its separator was "", so the rest can end mid-token or mid-character.
  if (rng() % 3 == 0 && !s.empty()) s.pop_back();
  return s;
}

ComparedTexts compared_texts(const Synthesizer& s, const typing::context::Context& ctx, const std::vector<Segment>& cut,
                             size_t settled, const SegmentTexts& texts, size_t named) {
  ComparedTexts c(s.runtime(), ctx, texts, named);
  // Only the settled segments are added, in cut order, and all of them before prepare() is called.
  for (size_t i = 0; i < settled; ++i) c.add(cut[i].text, texts);
  c.prepare();
  return c;
}

bool has_unscannable(SegmentTexts& texts, const std::vector<Segment>& cut) {
  // The second argument is true only for the last segment, because i + 1 == cut.size() holds only
  // there. In a three-segment cut, only i = 2 is scanned as last. An empty cut gives false.
  for (size_t i = 0; i < cut.size(); ++i)
    if (!texts.scannable(texts.id(cut[i].text), i + 1 == cut.size())) return true;
  return false;
}

std::vector<TailSegment> described(SegmentTexts& texts, const std::vector<Segment>& cut) {
  std::vector<TailSegment> out;
  // Each segment's description comes from its id in texts. TailSegment fields not named in the
  // braces take their defaults.
  for (const Segment& s : cut) {
    const uint32_t id = texts.id(s.text);
    out.push_back(TailSegment{texts.text(id), id, texts.kinds_class(id), texts.ways(id)});
  }
  return out;
}

TEST(TailWalk, GivesEveryCandidateItsCutOrSkipsOnlyUnscannableOnes) {
  // A fixed seed makes every generated vocabulary and input repeat from run to run.
  std::mt19937 rng(2112);
  for (const Language& lang : walk_languages()) {
    const Tokenizer tokenizer = built_tokenizer(lang.grammar);
    for (int round = 0; round < 12; ++round) {
      const Vocabulary vocab(random_vocabulary(rng, lang));
      SegmentTexts texts(lang.grammar);
      WordAutomaton automaton(lang.grammar, tokenizer);
      const VocabularyIndex index(vocab, tokenizer, texts);
      // named is the count of texts known once the index has been built, taken before this test
      // looks up any other ids.
      const size_t named = texts.size();
      Synthesizer s(lang.grammar, random_input(rng, lang));
      const std::vector<Segment> cut = cut_of(tokenizer, s.input());
      const size_t settled = settled_segment_count(tokenizer, s.input(), cut);
      // rest starts where the last settled segment ends, or at 0 when nothing is settled. With
      // settled = 2, it starts at cut[1].end.
      const std::string rest = s.input().substr(settled ? cut[settled - 1].end : 0);
      const ComparedTexts compared = compared_texts(s, lang.ctx, cut, settled, texts, named);
      // Each setup is walked twice. Only the walk with direct false may skip a candidate.
      for (const bool direct : {false, true}) {
        const std::string what = lang.name + " rest '" + rest + "'" + (direct ? " direct" : "");
        // calls counts, by vocabulary index, how many times a candidate reached the callback.
        std::vector<int> calls(vocab.size(), 0);
        TailWalk walk{tokenizer, vocab, index, texts, automaton, &compared, rest, direct};
        walk.run([&](std::span<const uint32_t> group, std::vector<TailSegment>* tail, size_t max_bytes) {
          ASSERT_FALSE(group.empty());
          for (uint32_t n : group) ++calls[n];
          ASSERT_TRUE(tail) << what;
          std::vector<uint32_t> key, own_key;
          // A shape key is needed only for a group of more than one. tail_shape fills key, and it
          // is the key of the tail the walk gave for the group's first member.
          const bool shaped = group.size() > 1 && tail_shape(texts, *tail, compared, key);
          EXPECT_TRUE(group.size() == 1 || shaped) << what << ": a group without a shape";
          for (size_t k = 0; k < group.size(); ++k) {
            const std::string c(vocab[group[k]]);
            const std::vector<Segment> own = cut_of(tokenizer, rest + c);
            size_t bytes = 0;
            for (const Segment& seg : own) bytes += seg.text.size();
            // The bytes of each member's own cut must fit in max_bytes, whatever its place in the
            // group.
            EXPECT_LE(bytes, max_bytes) << what << " '" << c << "'";
            // Later members need not share the first member's tail. Their own tail must have a
            // shape with the same key as the group's.
            if (k > 0) {
              std::vector<TailSegment> mine = described(texts, own);
              ASSERT_TRUE(tail_shape(texts, mine, compared, own_key)) << what << " '" << c << "'";
              EXPECT_EQ(own_key, key) << what << " '" << c << "' grouped with '" << vocab[group[0]] << "'";
              continue;
            }
            // The first member's tail must match its own cut segment by segment: text, kinds class
            // and ways.
            ASSERT_EQ(tail->size(), own.size()) << what << " '" << c << "'";
            for (size_t i = 0; i < own.size(); ++i) {
              const TailSegment& t = (*tail)[i];
              const uint32_t id = texts.id(own[i].text);
              EXPECT_EQ(t.text, own[i].text) << what << " '" << c << "'";
              EXPECT_EQ(t.kinds_class, texts.kinds_class(id)) << what << " '" << c << "' segment " << i;
              EXPECT_EQ(t.ways, texts.ways(id)) << what << " '" << c << "' segment " << i;
              // The compared flags are checked only when kUnknown is clear. kCompared must then
              // agree with contains, and kExtended with extends.
              if (!(t.compared & TailSegment::kUnknown)) {
                EXPECT_EQ(bool(t.compared & TailSegment::kCompared), compared.contains(t.text)) << what << " " << c;
                EXPECT_EQ(bool(t.compared & TailSegment::kExtended), compared.extends(t.text)) << what << " " << c;
              }
            }
          }
        });
        // Duplicate vocabulary texts still count apart by index. An index never given is allowed
        // only in the non-direct walk, and only if its own cut holds an unscannable segment.
        for (size_t n = 0; n < vocab.size(); ++n) {
          ASSERT_LE(calls[n], 1) << what << " '" << vocab[n] << "' given twice";
          if (calls[n]) continue;
          EXPECT_FALSE(direct) << what << " '" << vocab[n] << "' skipped";
          EXPECT_TRUE(has_unscannable(texts, cut_of(tokenizer, rest + std::string(vocab[n]))))
              << what << " '" << vocab[n] << "' skipped but every segment scans";
        }
        // An ASSERT inside the lambda returns only from the lambda, so this check is what ends the
        // test after a fatal failure.
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// Random texts over a language's pieces, and what may follow them.
std::string random_text(std::mt19937& rng, const std::vector<std::string>& pieces, size_t max) {
  std::string s;
  // Picks 0 to max pieces, so the empty text is possible.
  for (size_t i = rng() % (max + 1); i > 0; --i) s += pieces[rng() % pieces.size()];
  return s;
}

std::vector<std::string> text_pieces(const Language& lang) {
  std::vector<std::string> pieces = lang.tokens;
  // Adds a lone space, a quote and non-ASCII letters, so cuts can hold blanks, strings and
  // multi-byte words.
  for (const char* p : {"a", "b", "in", "t", "_", "1", " ", "\"", "=", "-", ">", "é", "@"}) pieces.push_back(p);
  return pieces;
}

TEST(TailWalk, NoExtensionScansOnlyWhenEveryLongerTextHasAnUnscannableSegment) {
  std::mt19937 rng(77);
  for (const Language& lang : walk_languages()) {
    const Tokenizer tokenizer = built_tokenizer(lang.grammar);
    SegmentTexts texts(lang.grammar);
    const std::vector<std::string> pieces = text_pieces(lang);
    size_t pruned = 0;
    for (int i = 0; i < 3000; ++i) {
      std::string text = random_text(rng, pieces, 4);
      if (rng() % 4 == 0) text += "\xc3";  // inside a character
      // Only texts that no_extension_scans prunes are checked. random_text may add nothing, so the
      // pruned text itself must also have an unscannable segment.
      if (!no_extension_scans(tokenizer, texts, text, cut_of(tokenizer, text))) continue;
      ++pruned;
      for (int j = 0; j < 8; ++j) {
        const std::string longer = text + random_text(rng, pieces, 3);
        EXPECT_TRUE(has_unscannable(texts, cut_of(tokenizer, longer)))
            << lang.name << " '" << text << "' -> '" << longer << "'";
      }
    }
    // The check must fire at least once per language, or the test would pass without checking
    // anything.
    EXPECT_GT(pruned, 0u) << lang.name;
  }
}

TEST(TailWalk, AGrowingWordGrowsByEachCharacterItAllowsAndASpecialEndsBeforeOne) {
  std::mt19937 rng(99);
  size_t ended = 0;
  for (const Language& lang : walk_languages()) {
    const Tokenizer tokenizer = built_tokenizer(lang.grammar);
    SegmentTexts texts(lang.grammar);
    WordAutomaton automaton(lang.grammar, tokenizer);
    const std::vector<std::string> pieces = text_pieces(lang);
    size_t grown = 0;
    for (int i = 0; i < 3000; ++i) {
      std::string text = random_text(rng, pieces, 4);
      const std::vector<Segment> cut = cut_of(tokenizer, text);
      // growing_word_start gives the offset where a still-growing last word starts, or nothing.
      // Texts without one are skipped.
      const auto start = growing_word_start(tokenizer, text, cut, settled_segment_count(tokenizer, text, cut));
      if (!start) continue;
      // The segments before the word stay; the word is the rest.
      std::vector<Segment> before;
      // Keeps the segments that start before the word and end by its start. A segment starting
      // exactly at the start is dropped, because it belongs to the word.
      for (const Segment& seg : cut)
        if (seg.end <= *start && seg.start < *start) before.push_back(seg);
      uint32_t state = automaton.state_of(text.substr(*start), texts);
      ASSERT_NE(state, WordAutomaton::kNone);
      // Grow it a character at a time while the word allows.
      for (int step = 0; step < 6; ++step) {
        static const char* chars[] = {" ", "a", "z", "_", "Z", "0", "9", "\"", "'", "=",       "-",
                                      ">", ",", ".", "(", "t", "é", "λ", "日", "→", "\xc2\xa0"};
        const std::string c = chars[rng() % std::size(chars)];
        const std::string word = text.substr(*start);
        // When c doesn't extend the word, special_ends_before says whether the word ends as a
        // special with c cut apart. In that case the expected cut is the segments before, then the
        // word whole, then c as its own segment.
        if (!word_grows(automaton, state, word, c)) {
          if (!special_ends_before(tokenizer, automaton, state, word, c)) break;
          ++ended;
          const std::string longer = text + c;
          // The same cut is wanted with a trailing space, so a blank after the text adds no
          // segment.
          for (const std::string& t : {longer, longer + " "}) {
            std::vector<Segment> want = before;
            want.push_back(Segment{word, *start, text.size(), before.size()});
            want.push_back(Segment{c, text.size(), longer.size(), before.size() + 1});
            EXPECT_EQ(cut_of(tokenizer, t), want) << lang.name << " '" << text << "' + '" << c << "' after a special";
          }
          break;
        }
        ++grown;
        const std::string longer = text + c;
        for (const std::string& t : {longer, longer + " "}) {
          std::vector<Segment> want = before;
          // A grown word stays one segment from start to the end of longer, indexed after the
          // segments before it.
          want.push_back(Segment{word + c, *start, longer.size(), before.size()});
          EXPECT_EQ(cut_of(tokenizer, t), want) << lang.name << " '" << text << "' + '" << c << "'";
        }
        // Steps the state with the grown word and c, and keeps the longer text, so the next step
        // extends the word further.
        state = automaton.step(state, word + c, c, texts);
        ASSERT_NE(state, WordAutomaton::kNone);
        text = longer;
      }
    }
    // Growth must happen over 100 times per language. A special ending may happen only once across
    // all languages.
    EXPECT_GT(grown, 100u) << lang.name;
  }
  EXPECT_GT(ended, 0u);
}

// A state stands for the text's classification, however the text reached
// it: stepping and starting afresh agree with classifying the text.
TEST(TailWalk, TheAutomatonClassifiesAsTheScanFilter) {
  std::mt19937 rng(5);
  const std::vector<std::string> alphabet = {"a", "b", "i", "n",  "l", "t", "f", "e", "x", "y", "z",
                                             "_", "0", "1", "\"", "'", "=", "-", ">", "{", "}", "[",
                                             "]", ",", ":", "(",  ")", "λ", "é", "→", "日"};
  for (const Language& lang : walk_languages()) {
    const Tokenizer tokenizer = built_tokenizer(lang.grammar);
    SegmentTexts texts(lang.grammar);
    WordAutomaton automaton(lang.grammar, tokenizer);
    std::map<uint32_t, std::pair<uint8_t, uint32_t>> seen;
    for (int i = 0; i < 2000; ++i) {
      std::string text;
      for (size_t k = 1 + rng() % 6; k > 0; --k) text += alphabet[rng() % alphabet.size()];
      // The state comes from classifying the text afresh. Its ways and kinds class must equal the
      // answers texts gives for the text's id, and its special flag must equal membership in the
      // tokenizer's specials.
      const uint32_t s = automaton.state_of(text, texts);
      ASSERT_NE(s, WordAutomaton::kNone) << text;
      const uint32_t id = texts.id(text);
      EXPECT_EQ(automaton.ways(s), texts.ways(id)) << lang.name << " '" << text << "'";
      EXPECT_EQ(automaton.kinds_class(s), texts.kinds_class(id)) << lang.name << " '" << text << "'";
      const bool special =
          std::find(tokenizer.specials().begin(), tokenizer.specials().end(), text) != tokenizer.specials().end();
      EXPECT_EQ(automaton.special(s), special) << lang.name << " '" << text << "'";
    }
  }
}

}  // namespace
}  // namespace tavrel::engine::synth

namespace tavrel::engine::synth {
namespace {

// Tails of one shape parse alike: candidates whose tails have equal keys
// get the same answer from a whole trial each. The languages compare
// texts in every way a shape must keep: names looked up in a context
// (exactly, or as the start of a name while the last token grows), leaves
// unified with each other and with literal leaves, and texts that a leaf
// reads otherwise (quotes).
TEST(TailShape, TailsOfOneShapeParseAlike) {
  std::vector<Language> langs;
  // Moves out just four of the shared languages.
  for (Language& lang : testing::languages())
    if (lang.name == "let" || lang.name == "decl" || lang.name == "expr" || lang.name == "json")
      langs.push_back(std::move(lang));
  // In this grammar, pair unifies its two leaves with each other, and lit unifies one leaf with
  // 'foo'. The quoted tokens such as "'foo'" and "'fob'" let quoted and unquoted texts meet in
  // those unifications.
  langs.push_back({"leaves",
                   testing::must_load(R"(T ::= /[a-z']+/
P(pair) ::= T[a] '=' T[b] | T[a] '~' T[b]
Q(lit) ::= 'is' T[a]
S ::= S ';' P | S ';' Q | P | Q

Γ ⊢ a : ?x, Γ ⊢ b : ?x
--- (pair)
?x

Γ ⊢ a : 'foo'
--- (lit)
'foo'
)"),
                   {},
                   {"a", "b", "foo", "'foo'", "'fob'", "fo", "=", "~", "is", ";", "'a'", "'a' ;", "'b' ;", "'fob' ;"}});
  // Longer names, so that a growing last token can begin one.
  langs.push_back({"names",
                   testing::must_load(testing::grammar_file("decl_use.tav")),
                   typing::context::Context().shadow("bcd", typing::term::Term::top()),
                   {"let", "abc", "ab", "abd", "b", "bc", "bcd", "x"}});
  std::mt19937 rng(404);
  for (const Language& lang : langs) {
    const Tokenizer tokenizer = built_tokenizer(lang.grammar);
    // One synthesizer per language; each round replaces its input.
    Synthesizer s(lang.grammar, "");
    size_t shared = 0;
    // Inputs after which a quoted text or a name's start decides.
    const std::map<std::string, std::vector<std::string>> fixed = {{"leaves", {"a =", "b ~", "is"}},
                                                                   {"names", {"let abc", "let abc let bc"}}};
    const auto inputs = fixed.find(lang.name);
    for (size_t round = 0; round < 30; ++round) {
      // For "names", round 0 uses "let abc", round 1 uses "let abc let bc", and rounds 2 to 29 use
      // random live input. Languages without fixed inputs use random input in every round.
      if (inputs != fixed.end() && round < inputs->second.size()) {
        s.set_input(inputs->second[round]);
      } else {
        testing::set_random_live_input(s, lang, rng);
      }
      SegmentTexts texts(lang.grammar);
      const std::vector<Segment> cut = cut_of(tokenizer, s.input());
      const size_t settled = settled_segment_count(tokenizer, s.input(), cut);
      const std::string rest = s.input().substr(settled ? cut[settled - 1].end : 0);
      // Here named is 0, while the walk test passes the size it recorded after indexing.
      const ComparedTexts compared = compared_texts(s, lang.ctx, cut, settled, texts, 0);
      std::vector<std::string> candidates;
      // Each token gets four companions, and each pair gives five candidates, so a token
      // contributes 20. The prefix keeps 1 to size bytes, so it may be the whole token.
      for (const std::string& t : lang.tokens)
        for (const std::string& u :
             {std::string("q"), std::string("zz"), t.substr(0, 1), lang.tokens[rng() % lang.tokens.size()]}) {
          candidates.push_back(" " + t);
          candidates.push_back(" " + t + " " + u);
          candidates.push_back(t.substr(0, 1 + rng() % t.size()));
          candidates.push_back(" " + u + " " + t);
          candidates.push_back(" " + t + " " + lang.tokens[rng() % lang.tokens.size()] + " " + u);
        }
      std::map<std::vector<uint32_t>, std::pair<bool, std::string>> answers;
      // The input is parsed once. After each candidate's trial, keep.restore() runs before the
      // next candidate is fed.
      semantics::runtime::LedgerScope keep(s.runtime());
      (void)s.parse_with(lang.ctx);
      for (const std::string& c : candidates) {
        std::vector<TailSegment> tail = described(texts, cut_of(tokenizer, rest + c));
        std::vector<uint32_t> key;
        // Candidates whose tail is empty or has no shape are not compared.
        if (tail.empty() || !tail_shape(texts, tail, compared, key)) continue;
        const bool ok = s.try_feed_ok(c);
        keep.restore();
        // The first candidate with a key records its answer. Every later candidate with that key
        // must give the same answer, and shared counts those comparisons.
        auto [it, fresh] = answers.try_emplace(key, ok, c);
        if (fresh) continue;
        ++shared;
        EXPECT_EQ(ok, it->second.first) << lang.name << " after '" << s.input() << "': '" << c << "' and '"
                                        << it->second.second << "' have one shape";
      }
    }
    EXPECT_GT(shared, 50u) << lang.name;
  }
}

}  // namespace
}  // namespace tavrel::engine::synth

namespace tavrel::engine::synth {
namespace {

// A leaf reads its text trimmed of White_Space and without a pair of
// enclosing quotes; leaf_may_differ says so for every text where that
// changes anything, and only for texts that have a quote or White_Space at
// an end.
TEST(TailShape, LeafMayDifferWhereALeafReadsTheTextOtherwise) {
  std::vector<std::string> ends;
  // Every ASCII byte except zero, plus several multi-byte characters, serves as a possible end.
  for (int c = 1; c < 128; ++c) ends.push_back(std::string(1, static_cast<char>(c)));
  for (const char* u : {"\xc2\x85", "\xc2\xa0", "\xe2\x80\x83", "\xe3\x80\x80", "é", "λ", "日"}) ends.push_back(u);
  for (const std::string& a : ends)
    for (const std::string& b : {std::string("x"), std::string("'"), std::string(" "), std::string("\xc2\xa0")}) {
      // Each end is tried before "ab", after it, and alone, against four partner ends.
      for (const std::string& t : {a + "ab" + b, b + "ab" + a, a}) {
        const std::string_view trimmed = support::text::trim(t);
        // A quoted text needs at least two bytes after trimming, so a lone "'" is not quoted while
        // "'ab'" is.
        const bool quoted = trimmed.size() > 1 && trimmed.front() == '\'' && trimmed.back() == '\'';
        const bool reads_otherwise = trimmed != t || quoted;
        const bool at_ends = t.front() == '\'' || t.back() == '\'' || trimmed != t;
        // Some texts meet neither check and are left open. For example, with a = "x" and b = "'",
        // the text "xab'" reads the same but ends in a quote.
        if (reads_otherwise) {
          EXPECT_TRUE(leaf_may_differ(t)) << "'" << t << "'";
        }
        if (!at_ends) {
          EXPECT_FALSE(leaf_may_differ(t)) << "'" << t << "'";
        }
      }
    }
}

}  // namespace
}  // namespace tavrel::engine::synth
