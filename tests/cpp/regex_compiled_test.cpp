// The compiled form (cached automaton, memoised derivative states) against
// the plain reference path, and the size and work bounds.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "regex/alphabet.h"
#include "regex/compiled.h"
#include "regex/ops.h"
#include "regex/reference.h"
#include "regex_test_util.h"

namespace tavrel::regex {
namespace {

using namespace testing_util;

// Every answer of the fast paths equals the reference's, on one value used
// again and again (so the caches are filled, reused and mixed).
void expect_same(const Regex& r, const std::vector<std::string>& texts) {
  for (const std::string& t : texts) {
    ASSERT_EQ(ops::matches(r, t), ops::reference::matches(r, t)) << r.to_string() << " / " << t;
    ASSERT_EQ(ops::match_len(r, t), ops::reference::match_len(r, t)) << r.to_string() << " / " << t;
    const ops::PrefixStatus fast = ops::prefix_match(r, t), plain = ops::reference::prefix_match(r, t);
    ASSERT_EQ(fast.kind, plain.kind) << r.to_string() << " / " << t;
    ASSERT_EQ(fast.rest, plain.rest) << r.to_string() << " / " << t;
    ASSERT_EQ(ops::prefix_kind(r, t), plain.kind) << r.to_string() << " / " << t;
  }
}

TEST(RegexCompiled, AgreesWithReferenceOnRandomTrees) {
  RandomRegex gen(7);
  for (int i = 0; i < 1500; ++i) {
    Regex r = gen.make(1 + i % 5);
    std::vector<std::string> texts;
    for (int k = 0; k < 10; ++k) texts.push_back(gen.text(8));
    expect_same(r, texts);
  }
}

// Patterns from atoms that mix ASCII, Unicode classes and repetitions, on
// texts over characters those atoms tell apart.
TEST(RegexCompiled, AgreesWithReferenceOnRandomPatterns) {
  const std::vector<std::string> atoms{"a", "b", "λ", ".", "\\w", "\\d", "\\s", "[a-c]", "[^b]", "\\p{L}",
                                       "\\p{Greek}", "[0-9a-f]", "日", "(a|bc)", "x?", "\\D"};
  const std::vector<std::string> chars{"a", "b", "c", "x", "λ", "Ω", "日", "1", "٣", " ", "\n", "_", "-", "é"};
  std::mt19937 rng(11);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  for (int i = 0; i < 150; ++i) {
    std::string pattern;
    const size_t pieces = 1 + pick(4);
    for (size_t p = 0; p < pieces; ++p) {
      std::string piece = atoms[pick(atoms.size())];
      switch (pick(6)) {
        case 0: piece = "(" + piece + ")*"; break;
        case 1: piece = "(" + piece + ")+"; break;
        case 2: piece = "(" + piece + "){1,3}"; break;
        case 3: piece = "(" + piece + "|" + atoms[pick(atoms.size())] + ")"; break;
        default: break;
      }
      pattern += piece;
    }
    Result<Regex> r = Regex::from_str(pattern);
    ASSERT_TRUE(r) << pattern;
    std::vector<std::string> texts;
    for (int k = 0; k < 8; ++k) {
      std::string t;
      for (size_t n = pick(7); n > 0; --n) t += chars[pick(chars.size())];
      texts.push_back(t);
    }
    texts.push_back("\xff\xfe");  // malformed bytes read as U+FFFD
    expect_same(*r, texts);
  }
}

TEST(RegexCompiled, ClassesGroupWhatTheSetsCannotTellApart) {
  // \w has hundreds of ranges but one set: two classes, in and out.
  EXPECT_EQ(Regex::from_str("\\w+")->compiled()->alphabet_size(), 2u);
  EXPECT_EQ(Regex::from_str("[a-z_][a-z0-9_]*")->compiled()->alphabet_size(), 3u);  // a-z and _ alike, 0-9, the rest
  Alphabet a({{0, 'a', 'z'}, {1, 'm', 0x10FFFF}});
  EXPECT_EQ(a.size(), 4u);  // below a, a-l, m-z, above z
  EXPECT_EQ(a.class_of('b'), a.class_of('l'));
  EXPECT_NE(a.class_of('l'), a.class_of('m'));
  EXPECT_EQ(a.class_of('{'), a.class_of(0x10FFFF));
  EXPECT_EQ(a.class_of(0xD7FF), a.class_of(0xE000));
}

// Two characters share a class exactly when every set holds both or
// neither, on both sides of 0x80 (a table below, a search above).
TEST(RegexCompiled, ClassesFollowMembershipOnRandomSets) {
  std::mt19937 rng(17);
  for (int round = 0; round < 60; ++round) {
    std::vector<Alphabet::Piece> pieces;
    const uint32_t sets = 1 + rng() % 5;
    for (uint32_t set = 0; set < sets; ++set) {
      char32_t at = rng() % 0x60;
      for (int k = 0; k < 3 && at < 0x200; ++k) {
        const char32_t lo = at, hi = lo + rng() % 0x50;
        pieces.push_back({set, lo, hi});
        at = hi + 2 + rng() % 0x40;  // the intervals of one set stay disjoint
      }
    }
    Alphabet a(pieces);
    auto members = [&](char32_t c) {
      uint32_t bits = 0;
      for (const auto& p : pieces)
        if (p.lo <= c && c <= p.hi) bits |= 1u << p.set;
      return bits;
    };
    for (char32_t c = 0; c < 0x200; c += 1 + (c > 0x90 ? 3 : 0)) {
      for (char32_t d = 0; d < 0x200; d += 1 + (d > 0x90 ? 3 : 0))
        ASSERT_EQ(a.class_of(c) == a.class_of(d), members(c) == members(d)) << uint32_t{c} << " " << uint32_t{d};
    }
  }
}

TEST(RegexCompiled, LongTextsThroughEveryPath) {
  // (x|a|b)*a(a|b){13} with hundreds of one-character sets x: many classes
  // and thousands of subsets, so the cache fills, is cleared and refilled.
  // A text over a, b is in it when its 14th character from the end is a.
  std::vector<Regex> alts{C('a'), C('b')};
  for (char32_t c = 0x100; c < 0x100 + 300; ++c) alts.push_back(Cat(C(c), Eps()));
  Regex ab = Or(C('a'), C('b'));
  Regex r = Cat(S(Regex::union_many(alts)), C('a'));
  for (int i = 0; i < 13; ++i) r = Cat(r, ab);
  ASSERT_GT(r.compiled()->alphabet_size(), 300u);
  std::string text;
  std::mt19937 rng(3);
  for (int i = 0; i < 10000; ++i) text += rng() & 1 ? 'a' : 'b';
  std::optional<size_t> longest;
  for (size_t k = 14; k <= text.size(); ++k)
    if (text[k - 14] == 'a') longest = k;
  EXPECT_EQ(ops::match_len(r, text), longest);
  for (size_t cut : {text.size(), text.size() - 5, size_t{1000}}) {
    const bool in = text[cut - 14] == 'a';
    EXPECT_EQ(ops::matches(r, text.substr(0, cut)), in);
    EXPECT_EQ(ops::prefix_kind(r, text.substr(0, cut)), in ? ops::PrefixStatus::Kind::Extensible : ops::PrefixStatus::Kind::Prefix);
  }
  expect_same(r, {text.substr(0, 60)});
  // Long literals make states too large to memoise.
  Regex lit = Regex::literal(std::string(20000, 'a') + "b");
  expect_same(lit, {std::string(19999, 'a'), std::string(20000, 'a') + "b", std::string(20001, 'a')});
  // Self-looping states skip ahead; non-ASCII text leaves the skip.
  Regex dot = *Regex::from_str(".*\\d");
  std::string mixed;
  for (int i = 0; i < 5000; ++i) mixed += i % 7 ? "x" : "λ٣";
  expect_same(dot, {mixed, mixed + "\n1", mixed + "z"});
}

TEST(RegexCompiled, SharedAcrossCopiesAndThreads) {
  Regex r = *Regex::from_str("[a-z]+[0-9]*");
  Regex copy = r;
  EXPECT_EQ(r.compiled(), copy.compiled());
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        std::string text = std::string(1 + (i + t) % 9, 'q') + std::to_string(i);
        if (!ops::matches(copy, text) || ops::match_len(r, text + "!") != text.size()) ++wrong;
        if (ops::prefix_match(r, text).kind != ops::PrefixStatus::Kind::Extensible) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Threads that overlap on one value run on caches of their own, which fill,
// clear (the DFA of `r` outgrows kCacheBudgetBytes) and are handed back
// while others run: every answer is the one calls made in turn give (which
// the tests above hold to the reference).
TEST(RegexCompiled, OverlappingCallsAnswerAsCallsInTurn) {
  std::vector<Regex> alts{C('a'), C('b')};
  for (char32_t c = 0x100; c < 0x100 + 300; ++c) alts.push_back(Cat(C(c), Eps()));
  Regex r = Cat(S(Regex::union_many(alts)), C('a'));
  for (int i = 0; i < 13; ++i) r = Cat(r, Or(C('a'), C('b')));
  // Small derivatives, for prefix_match and its rest.
  Regex small = *Regex::from_str("(a|b)*a(a|b)(a|b)[ab]");
  std::mt19937 rng(5);
  std::vector<std::string> texts;
  for (int i = 0; i < 12; ++i) {
    std::string t;
    for (int k = 0; k < 2000 + i * 37; ++k) t += rng() & 1 ? 'a' : 'b';
    texts.push_back(t);
  }
  struct Want {
    bool matches;
    std::optional<size_t> len;
    ops::PrefixStatus prefix;
  };
  std::vector<Want> want;
  for (const std::string& t : texts)
    want.push_back({ops::matches(r, t), ops::match_len(r, t), ops::prefix_match(small, t)});
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < texts.size(); ++i) {
          const size_t k = (i * 7 + static_cast<size_t>(t)) % texts.size();
          const ops::PrefixStatus p = ops::prefix_match(small, texts[k]);
          if (ops::matches(r, texts[k]) != want[k].matches || ops::match_len(r, texts[k]) != want[k].len ||
              p.kind != want[k].prefix.kind || p.rest != want[k].prefix.rest)
            ++wrong;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Each hostile pattern (these ran for minutes, or took gigabytes) answers.
TEST(RegexBounds, HostilePatternsAnswer) {
  using K = ops::PrefixStatus::Kind;
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
    K kind;
  };
  const Case cases[] = {
      {"(((((\\w){12,20}){3,5}){10})){3,5}", "5303", false, K::Prefix},
      {"(((\\p{L}){12,20}){12,20}){12,20}|((\\D)*){3,5}", "_", true, K::Extensible},
      {"a{0,429496}", "", true, K::Extensible},
      {"((((((?u:\\w)){0,2})*){10}){10})+", "ab_9", true, K::Extensible},
      {"\\w{10000}", "abc", false, K::Prefix},
      {"(\\p{L}|\\d){5000}[^a]*", "λλλλ", false, K::Prefix},
      {"(a*)*(b*)*(a|b)*b{100}", "abababab", false, K::Prefix},
  };
  for (const Case& c : cases) {
    Result<Regex> r = Regex::from_str(c.pattern);
    ASSERT_TRUE(r) << c.pattern;
    EXPECT_EQ(ops::matches(*r, c.text), c.matches) << c.pattern;
    EXPECT_EQ(ops::prefix_kind(*r, c.text), c.kind) << c.pattern;
    EXPECT_EQ(ops::prefix_match(*r, c.text).kind, c.kind) << c.pattern;
  }
}

TEST(RegexBounds, AutomatonSizeBoundOnPatterns) {
  EXPECT_TRUE(Regex::from_str("a{1000000}"));
  Result<Regex> big = Regex::from_str("a{3000000}");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "pattern too large: its automaton would exceed 4194304 nodes");
  // Classes count once, so a long repetition of a large class is fine.
  EXPECT_TRUE(Regex::from_str("\\w{10000}"));
}

TEST(RegexBounds, DerivativesOfCountedRepetitionsAreRefused) {
  Regex r = *Regex::from_str("a{0,429496}");
  try {
    ops::derivative(r, std::string(16, 'a'));
    FAIL() << "expected TooLarge";
  } catch (const ops::TooLarge& e) {
    EXPECT_EQ(std::string(e.what()).rfind("derivative too large: ", 0), 0u) << e.what();
  }
  EXPECT_THROW(ops::prefix_match(r, std::string(16, 'a')), ops::TooLarge);
  // The kind alone needs no tree.
  EXPECT_EQ(ops::prefix_kind(r, std::string(16, 'a')), ops::PrefixStatus::Kind::Extensible);
  EXPECT_EQ(ops::match_len(r, std::string(16, 'a') + "b"), 16u);
  // Small repetitions derive as before.
  Regex small = *Regex::from_str("a{0,40}");
  EXPECT_EQ(ops::prefix_match(small, std::string(40, 'a')).kind, ops::PrefixStatus::Kind::Complete);
}

}  // namespace
}  // namespace tavrel::regex
