/*
 * Tests the regex engine: whole-text matching, longest-prefix length, NFA construction and epsilon
 * closure, the DFA from subset construction, the DFA product, and the check for whether two
 * regexes share a text. Fixed tables pin exact shapes and answers. Random trees cross-check
 * matching against derivatives, and the intersection check against a slow subset search and the
 * DFA product. The last tests use a megabyte text, a union of 801 classes and a pattern whose
 * subset automaton has 2^19 states.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "regex/dfa.h"
#include "regex/nfa.h"
#include "regex/ops.h"
#include "regex_test_util.h"

using namespace tavrel::regex;
using namespace tavrel::regex::testing_util;

namespace {

// "." as the pattern reader builds it: everything but a line feed.
Regex any_but_newline() { return Or(R(0, 9), R(11, 0x10FFFF)); }

// A move covers a span lo..hi, so one counted move may stand for many characters.
size_t count_transitions(const nfa::NFA& n) {
  size_t total = 0;
  for (nfa::StateId s = 0; s < n.size(); ++s) total += n.transitions(s).size();
  return total;
}

// The intersection test done the slow way, one character at a time over
// the letters a, b, c: subsets of NFA states, paired breadth first.
bool naive_intersection(const Regex& x, const Regex& y) {
  using Set = std::vector<nfa::StateId>;
  nfa::NFA nx = nfa::NFA::from(x), ny = nfa::NFA::from(y);
  // epsilon_closure keeps input order and duplicates, so the set is sorted and deduplicated here.
  // That way equal sets compare equal as keys in seen.
  auto closure = [](const nfa::NFA& n, Set s) {
    s = n.epsilon_closure(std::move(s));
    std::sort(s.begin(), s.end());
    s.erase(std::unique(s.begin(), s.end()), s.end());
    return s;
  };
  // Each move whose span holds c adds its target, and the result is closed again.
  auto step = [&](const nfa::NFA& n, const Set& s, char32_t c) {
    Set next;
    for (nfa::StateId q : s) {
      for (const nfa::Transition& t : n.transitions(q)) {
        if (t.lo <= c && c <= t.hi) next.push_back(t.target);
      }
    }
    return closure(n, next);
  };
  auto accepts = [](const nfa::NFA& n, const Set& s) { return std::count(s.begin(), s.end(), n.accept()) > 0; };
  std::set<std::pair<Set, Set>> seen;
  std::vector<std::pair<Set, Set>> queue{{closure(nx, {0}), closure(ny, {0})}};
  while (!queue.empty()) {
    auto [a, b] = queue.back();
    queue.pop_back();
    // An empty set means one side can read no further, so the pair leads to no shared text. seen
    // ends the loop because there are finitely many pairs of state sets.
    if (a.empty() || b.empty() || !seen.insert({a, b}).second) continue;
    if (accepts(nx, a) && accepts(ny, b)) return true;
    // Only a, b and c are tried, so the answer covers texts over those letters alone.
    for (char32_t c : {U'a', U'b', U'c'}) queue.push_back({step(nx, a, c), step(ny, b, c)});
  }
  return false;
}

}  // namespace

TEST(RegexMatch, Table) {
  Regex a = C('a'), b = C('b');
  struct Case {
    Regex r;
    std::string text;
    bool matches;
  };
  // E() matches nothing, not even the empty text, and the reversed range z..a is empty. Texts are
  // decoded as UTF-8, so é written as two bytes is one character.
  const Case cases[] = {
      {E(), "", false},
      {Eps(), "", true},
      {Eps(), "a", false},
      {Or(S(a), b), "ab", false},
      {Or(S(a), b), "aa", true},
      {Or(S(a), b), "b", true},
      {Or(S(a), b), "", true},
      {Cat(S(a), S(b)), "ba", false},
      {Cat(S(a), S(b)), "aabb", true},
      {S(Cat(S(a), b)), "a", false},
      {S(Cat(S(a), b)), "aabab", true},
      {Cat(a, E()), "a", false},
      {S(E()), "", true},
      {R('z', 'a'), "m", false},
      {R(0xD7FF, 0xE000), "\xed\x9f\xbf", true},  // U+D7FF
      {R(0xD7FF, 0xE000), "\xee\x80\x80", true},  // U+E000
      {S(any_but_newline()), "any text λ ✓", true},
      {S(any_but_newline()), "two\nlines", false},
      {Cat(S(R('a', 'z')), C(U'é')), "caf\xc3\xa9", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ops::matches(c.r, c.text), c.matches) << c.r.to_string() << " / " << c.text;
}

TEST(RegexMatchLen, Table) {
  struct Case {
    Regex r;
    std::string text;
    std::optional<size_t> len;
  };
  // Lengths count characters, not bytes, so é gives 1. The longest matching prefix wins, so a|abc
  // on "abcabc" gives 3. nullopt means no prefix matches, while Eps() gives 0.
  const Case cases[] = {
      {Lit("ab"), "abc", 2},
      {Lit("ab"), "ax", std::nullopt},
      {Lit("ab"), "", std::nullopt},
      {S(C('a')), "aab", 2},
      {S(C('a')), "b", 0},
      {Cat(C('a'), S(C('a'))), "aaa", 3},
      {C(U'é'), "é", 1},
      {Cat(C(U'λ'), S(C(U'λ'))), "λλx", 2},
      {Or(Lit("a"), Lit("abc")), "abd", 1},
      {Or(Lit("a"), Lit("abc")), "abcabc", 3},
      {E(), "a", std::nullopt},
      {Eps(), "abc", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ops::match_len(c.r, c.text), c.len) << c.r.to_string() << " / " << c.text;
}

TEST(RegexNfa, RangesBecomeRangeMoves) {
  struct Case {
    char32_t lo, hi;
    size_t moves;
  };
  const Case cases[] = {
      {0xD7FF, 0xE000, 2},  // across the surrogate block: two pieces
      {0xD800, 0xDFFF, 0},  // inside it: none
      {0xD900, 0xDA00, 0},
      {'z', 'a', 0},        // reversed: none
      {0, 0x10FFFF, 2},
      {'a', 'z', 1},
      {0xDFFF, 0xE005, 1},
  };
  for (const Case& c : cases) {
    nfa::NFA n = nfa::NFA::from(R(c.lo, c.hi));
    EXPECT_EQ(count_transitions(n), c.moves) << std::hex << uint32_t{c.lo} << "-" << uint32_t{c.hi};
    EXPECT_EQ(n.size(), 2u);
    EXPECT_EQ(n.accept(), 1u);
  }
  // D7FF..E000 is cut to its two ends because everything between them lies in the surrogate block.
  nfa::NFA n = nfa::NFA::from(R(0xD7FF, 0xE000));
  ASSERT_EQ(n.transitions(0).size(), 2u);
  EXPECT_EQ(n.transitions(0)[0].lo, 0xD7FFu);
  EXPECT_EQ(n.transitions(0)[0].hi, 0xD7FFu);
  EXPECT_EQ(n.transitions(0)[1].lo, 0xE000u);
  EXPECT_EQ(n.transitions(0)[1].hi, 0xE000u);
}

TEST(RegexNfa, ConstructionAndClosure) {
  // Union(Star(a), b): 0 -eps-> 1 (loop), 1 -a-> 2, 2 -eps-> 1, 0 -b-> 3,
  // join 4 with 1 -eps-> 4 and 3 -eps-> 4.
  nfa::NFA n = nfa::NFA::from(Or(S(C('a')), C('b')));
  EXPECT_EQ(n.size(), 5u);
  EXPECT_EQ(n.start(), 0u);
  EXPECT_EQ(n.accept(), 4u);
  // The given states come first, in order and with duplicates kept, followed by the states reached
  // by epsilon moves.
  EXPECT_EQ(n.epsilon_closure({0}), (std::vector<nfa::StateId>{0, 1, 4}));
  EXPECT_EQ(n.epsilon_closure({2, 2}), (std::vector<nfa::StateId>{2, 2, 1, 4}));
  EXPECT_EQ(n.epsilon_closure({3}), (std::vector<nfa::StateId>{3, 4}));
  // Empty adds a state that nothing leads to.
  nfa::NFA e = nfa::NFA::from(Cat(C('a'), E()));
  EXPECT_EQ(e.size(), 3u);
  EXPECT_EQ(e.accept(), 2u);
  EXPECT_EQ(e.epsilon_closure({1}), (std::vector<nfa::StateId>{1}));
}

TEST(RegexDfa, Shapes) {
  dfa::DFA empty = dfa::DFA::from_regex(E());
  EXPECT_EQ(empty.states.size(), 1u);
  EXPECT_FALSE(empty.accepting[0]);
  EXPECT_TRUE(empty.states[0].edges.empty());
  // is_accepting is false here and true for ab below, so the intersection tests read it as whether
  // the automaton accepts any text.
  EXPECT_FALSE(empty.is_accepting());

  dfa::DFA ab = dfa::DFA::from_regex(Lit("ab"));
  ASSERT_EQ(ab.states.size(), 3u);
  EXPECT_EQ(ab.next(0, 'a'), 1u);
  EXPECT_EQ(ab.next(0, 'b'), std::nullopt);
  EXPECT_EQ(ab.next(1, 'b'), 2u);
  EXPECT_TRUE(ab.states[2].edges.empty());
  EXPECT_EQ(ab.accepting, (std::vector<bool>{false, false, true}));
  EXPECT_TRUE(ab.is_accepting());

  // Overlapping classes split into disjoint intervals.
  dfa::DFA cls = dfa::DFA::from_regex(Or(Cat(R('a', 'm'), C('1')), Cat(R('h', 'z'), C('2'))));
  EXPECT_EQ(cls.next(0, 'a'), cls.next(0, 'g'));
  EXPECT_NE(cls.next(0, 'a'), cls.next(0, 'h'));
  EXPECT_EQ(cls.next(0, 'h'), cls.next(0, 'm'));
  EXPECT_NE(cls.next(0, 'm'), cls.next(0, 'n'));
  EXPECT_EQ(cls.next(0, '{'), std::nullopt);
  for (const dfa::DFAState& s : cls.states) {
    for (size_t i = 1; i < s.edges.size(); ++i) EXPECT_LT(s.edges[i - 1].hi, s.edges[i].lo);
  }

  dfa::DFA star = dfa::DFA::from_regex(S(C('a')));
  EXPECT_TRUE(star.accepting[0]);
  ASSERT_TRUE(star.next(0, 'a'));
  EXPECT_TRUE(star.accepting[*star.next(0, 'a')]);
}

TEST(RegexDfa, ProductAcceptsTheIntersection) {
  dfa::DFA a = dfa::DFA::from_regex(Cat(S(C('a')), S(C('b'))));
  dfa::DFA b = dfa::DFA::from_regex(Lit("ab"));
  dfa::DFA p = a & b;
  EXPECT_TRUE(p.is_accepting());
  // a*b* shares ab with the second DFA, but it never has an a after a b, so it shares nothing with
  // ba.
  EXPECT_FALSE((a & dfa::DFA::from_regex(Lit("ba"))).is_accepting());
  // The product reads only what both sides read.
  dfa::DFA classes = dfa::DFA::from_regex(S(R('a', 'm'))) & dfa::DFA::from_regex(S(R('k', 'z')));
  EXPECT_TRUE(classes.next(0, 'k'));
  EXPECT_TRUE(classes.next(0, 'm'));
  EXPECT_FALSE(classes.next(0, 'j'));
  EXPECT_FALSE(classes.next(0, 'n'));
}

TEST(RegexIntersection, Table) {
  Regex a = C('a'), b = C('b');
  struct Case {
    Regex x, y;
    bool expected;
  };
  const Case cases[] = {
      {Lit("ab"), S(R('a', 'z')), true},
      {Lit("ab"), Lit("ba"), false},
      {E(), S(a), false},
      {Eps(), S(a), true},
      {Or(S(a), b), Lit("ab"), false},
      {Cat(S(a), S(b)), Lit("ba"), false},
      {Cat(S(a), S(b)), Lit("ab"), true},
      {Cat(a, E()), Cat(a, E()), false},
      {Lit("ab"), Lit("ab"), true},
      {S(any_but_newline()), Lit("line\nbreak"), false},
      {S(any_but_newline()), Lit("no break λ"), true},
      {Cat(S(R(0, 0x10FFFF)), C(U'✓')), Cat(C('x'), S(R(0x2000, 0x3000))), true},
      {R(0xD800, 0xDFFF), R(0, 0x10FFFF), false},  // the surrogate block holds no character
      {R(0xD7FF, 0xE000), C(0xE000), true},
      {R('z', 'a'), R('a', 'z'), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.x.has_intersection(c.y), c.expected) << c.x.to_string() << " & " << c.y.to_string();
    EXPECT_EQ(c.y.has_intersection(c.x), c.expected) << c.y.to_string() << " & " << c.x.to_string();
  }
}

TEST(RegexAutomata, AgreeWithDerivativesOnRandomTrees) {
  RandomRegex gen(23);
  // Every text over {a, b, c} up to length 4.
  std::vector<std::string> texts{""};
  // The list grows breadth first, with each text shorter than 4 adding three longer ones. The cap
  // stops it at 1 + 3 + 9 + 27 + 81 = 121 texts.
  for (size_t i = 0; i < texts.size() && texts.size() < 121; ++i) {
    if (texts[i].size() == 4) continue;
    for (char ch : {'a', 'b', 'c'}) texts.push_back(texts[i] + ch);
  }
  for (int i = 0; i < 400; ++i) {
    Regex x = gen.make(4), y = gen.make(4);
    bool shared_text = false;
    for (const std::string& t : texts) {
      // A text matches exactly when the derivative of x by it is nullable. match_len must equal
      // the largest k whose length-k prefix gives a nullable derivative.
      bool mx = ops::is_nullable(ops::derivative(x, t));
      ASSERT_EQ(ops::matches(x, t), mx) << x.to_string() << " / " << t;
      if (mx && ops::matches(y, t)) shared_text = true;
      std::optional<size_t> len;
      for (size_t k = 0; k <= t.size(); ++k) {
        if (ops::is_nullable(ops::derivative(x, t.substr(0, k)))) len = k;
      }
      ASSERT_EQ(ops::match_len(x, t), len) << x.to_string() << " / " << t;
    }
    // A shared short text proves an intersection, but not the reverse, since shared texts may be
    // longer than 4.
    if (shared_text) {
      ASSERT_TRUE(x.has_intersection(y)) << x.to_string() << " & " << y.to_string();
    }
    ASSERT_EQ(x.has_intersection(y), naive_intersection(x, y)) << x.to_string() << " & " << y.to_string();
    ASSERT_EQ(x.has_intersection(y), (dfa::DFA::from_regex(x) & dfa::DFA::from_regex(y)).is_accepting());
    // Over the letters a, b, c, x meets itself exactly when it holds a text.
    ASSERT_EQ(x.has_intersection(x), x.has_intersection(S(R('a', 'c')))) << x.to_string();
  }
}

TEST(RegexAutomata, LongTextsAndLargeClasses) {
  // This is 1048576 q's with a line feed at index 500000. Dot-star fails on the whole text but
  // matches the 500000 characters before the break.
  std::string big(1 << 20, 'q');
  big[500000] = '\n';
  Regex dot_star = S(any_but_newline());
  EXPECT_FALSE(ops::matches(dot_star, big));
  EXPECT_EQ(ops::match_len(dot_star, big), 500000u);
  big[500000] = 'q';
  EXPECT_TRUE(ops::matches(dot_star, big));
  EXPECT_EQ(ops::match_len(Cat(dot_star, C('q')), big), big.size());

  // A union of many small classes, like \w or \p{L}.
  std::vector<Regex> pieces;
  // This builds 800 classes, each c..c+1 for c = 0x100, 0x103, up to 0x100 + 3*799. Every third
  // code point, such as U+0102, falls outside them.
  for (char32_t c = 0x100; c < 0x100 + 3 * 800; c += 3) pieces.push_back(R(c, c + 1));
  pieces.push_back(R('a', 'z'));
  Regex word = Regex::union_many(std::move(pieces));
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "ab\xc4\x80";  // a, b, U+0100
  EXPECT_TRUE(ops::matches(S(word), text));
  // 100000 repeats of three characters give 300000, and the appended U+0102 falls in a gap, so the
  // prefix stops before it.
  EXPECT_EQ(ops::match_len(Regex::plus(word), text + "\xc4\x82"), 300000u);  // U+0102 is not in it
  EXPECT_TRUE(S(word).has_intersection(Cat(S(any_but_newline()), C(0x100 + 3 * 799))));
  EXPECT_FALSE(S(word).has_intersection(Cat(S(any_but_newline()), C(0x102))));
}

TEST(RegexAutomata, ExponentialSubsetAutomatonStaysBounded) {
  // (a|b)*a(a|b){18}: the subset automaton has 2^19 states.
  Regex ab = Or(C('a'), C('b'));
  Regex r = Cat(S(ab), C('a'));
  for (int i = 0; i < 18; ++i) r = Cat(r, ab);
  std::string text;
  // A fixed linear congruential step picks a or b from bit 16, so the text is the same on every
  // run.
  uint32_t x = 12345;
  for (int i = 0; i < 300000; ++i) {
    x = x * 1103515245u + 12345u;
    text += (x >> 16) & 1 ? 'a' : 'b';
  }
  // The pattern matches exactly when the character 19 from the end is a, the one followed by the
  // 18 free letters.
  bool expected = text[text.size() - 19] == 'a';
  EXPECT_EQ(ops::matches(r, text), expected);
  // Nineteen a's match with the star taking nothing. Twenty-five b's hold no a, so they never
  // match.
  EXPECT_TRUE(r.has_intersection(Lit(std::string(19, 'a'))));
  EXPECT_FALSE(r.has_intersection(Lit(std::string(25, 'b'))));
}
