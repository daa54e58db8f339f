// Cutting input into segments around specials and delimiters.
#include <gtest/gtest.h>

#include <cctype>

#include "engine/grammar/tokenizer.h"

namespace tavrel::engine::grammar::tokenizer {
namespace {

// Keeps only the segment texts, in order, so whole cuts compare as lists of strings without their
// offsets.
std::vector<std::string> texts(const std::vector<Segment>& segs) {
  std::vector<std::string> out;
  for (const Segment& s : segs) out.push_back(s.text);
  return out;
}

// Registers the specials in order on a fresh tokenizer that is never built, so tokenize itself
// must take them into account; a failed tokenize is recorded and gives an empty list.
std::vector<std::string> cut(const std::vector<std::string>& specials, std::string_view input) {
  Tokenizer t;
  for (const std::string& s : specials) t.add_special(s);
  auto r = t.tokenize(input);
  EXPECT_TRUE(r.ok());
  if (!r.ok()) return {};
  // Segments are in order, non-overlapping, indexed and copy their bytes.
  size_t last_end = 0;
  // Gaps between segments are allowed (whitespace is dropped), but each segment must be non-empty,
  // start no earlier than the previous end, carry its position as index and hold exactly the input
  // bytes between its offsets.
  for (size_t i = 0; i < r->size(); ++i) {
    const Segment& s = (*r)[i];
    EXPECT_EQ(s.index, i);
    EXPECT_LT(s.start, s.end);
    EXPECT_LE(last_end, s.start);
    EXPECT_EQ(s.text, input.substr(s.start, s.end - s.start));
    last_end = s.end;
  }
  return texts(*r);
}

using V = std::vector<std::string>;

TEST(Tokenizer, Cases) {
  struct Case {
    V specials;
    std::string input;
    V expected;
  };
  // Space, tab and newline separate segments but "\r" stays in the word; the longest special wins
  // ("==" over "="); a proper prefix of a special at the end of input stands alone ("a=" gives
  // "="); a special between two word characters does not split them ("xin", "ifx").
  const std::vector<Case> cases = {
      {{}, "", {}},
      {{}, "a  b\tc", {"a", "b", "c"}},
      {{}, "a\r\nb", {"a\r", "b"}},
      {{"=", "=="}, "a==b", {"a", "==", "b"}},
      {{"=", "=="}, "a=b", {"a", "=", "b"}},
      {{"=="}, "a =", {"a", "="}},
      {{"=="}, "a=", {"a", "="}},
      {{"ab"}, "xa", {"xa"}},
      {{"ab"}, "x a", {"x", "a"}},
      {{"if"}, "if(x)", {"if", "(x)"}},
      {{"if"}, "ifx", {"ifx"}},
      {{"if"}, "if", {"if"}},
      {{"in"}, "xin", {"xin"}},
      {{"in"}, "inx", {"inx"}},
      {{"(", ")"}, "foo(bar)", {"foo", "(", "bar", ")"}},
      {{"λ"}, "aλb", {"a", "λ", "b"}},
      {{"λx"}, "aλ", {"aλ"}},          // a partial special does not split two letters
      {{"λx"}, "1+λ", {"1+", "λ"}},
      {{"é1"}, "aé", {"aé"}},          // Unicode letters keep a partial special inside the word
      {{"-é"}, "a-", {"a", "-"}},
      {{""}, "ab", {"ab"}},
      {{""}, "", {}},
      {{"let", "="}, "let x = 1", {"let", "x", "=", "1"}},
      {{"let"}, "le", {"le"}},          // the input is a proper prefix of a special
      {{"let"}, "x le", {"x", "le"}},
      {{"let"}, "x\tle t", {"x", "le", "t"}},
      {{"::"}, "a:", {"a", ":"}},
      {{"->"}, "a->b- >", {"a", "->", "b-", ">"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cut(c.specials, c.input), c.expected) << "input: " << c.input;
  }
}

TEST(Tokenizer, Offsets) {
  Tokenizer t;
  auto r = t.tokenize("a  b\tc");
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->size(), 3u);
  // A segment is text, start, end and index, with byte offsets: in "a  b\tc" the "b" starts at 3
  // after the two spaces.
  EXPECT_EQ((*r)[0], (Segment{"a", 0, 1, 0}));
  EXPECT_EQ((*r)[1], (Segment{"b", 3, 4, 1}));
  EXPECT_EQ((*r)[2], (Segment{"c", 5, 6, 2}));

  t.add_special("==");
  r = t.tokenize("a =");
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[1], (Segment{"=", 2, 3, 1}));
  // The offsets count bytes, not characters: "a" (1 byte) plus "λ" (2 bytes in UTF-8) plus a space
  // puts "=" at 4.
  r = t.tokenize("aλ =");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ((*r)[1], (Segment{"=", 4, 5, 1}));
}

TEST(Tokenizer, RegistrationAndOrder) {
  Tokenizer t;
  EXPECT_FALSE(t.dirty());
  t.add_special("ba");
  t.add_special("ab");
  t.add_special("abc");
  EXPECT_TRUE(t.dirty());
  t.build();
  EXPECT_FALSE(t.dirty());
  // The built order puts "abc" before its prefix "ab", so a longer special is tried before a
  // shorter one that begins it.
  EXPECT_EQ(t.sorted_specials(), (V{"abc", "ab", "ba"}));
  // Adding a special that is already registered leaves the tokenizer clean, and specials() still
  // lists each one once, in registration order.
  t.add_special("ab");
  EXPECT_FALSE(t.dirty());
  EXPECT_EQ(t.specials(), (V{"ba", "ab", "abc"}));
  // Long lists deduplicate the same way.
  for (int i = 0; i < 100; ++i) t.add_special("s" + std::to_string(i));
  t.build();
  // The copy keeps the registered set: "s7" and "ab" are already there (3 + 100 = 103), and only
  // the new "s100" makes it dirty.
  Tokenizer copy = t;
  copy.add_special("s7");
  copy.add_special("ab");
  EXPECT_FALSE(copy.dirty());
  EXPECT_EQ(copy.specials().size(), 103u);
  copy.add_special("s100");
  EXPECT_TRUE(copy.dirty());
  // Registered after a build, honoured by the next tokenize.
  t.add_special("+");
  const Tokenizer& frozen = t;
  // Even through a const reference, tokenize honours "+" added after the build, but only the
  // non-const call clears the dirty flag.
  EXPECT_EQ(texts(*frozen.tokenize("a+b")), (V{"a", "+", "b"}));
  EXPECT_TRUE(t.dirty());
  EXPECT_EQ(texts(*t.tokenize("a+b")), (V{"a", "+", "b"}));
  EXPECT_FALSE(t.dirty());
}

TEST(Tokenizer, MatchSpecial) {
  const V specials = {"abc", "ab", "", "+"};
  // match_special returns the length of the special matched at the start of the text, or nullopt;
  // "abcd" is refused because "abc" would end between two word characters, and the empty special
  // never matches.
  EXPECT_EQ(Tokenizer::match_special(specials, "abc"), 3u);
  EXPECT_EQ(Tokenizer::match_special(specials, "abcd"), std::nullopt);  // would split a word
  EXPECT_EQ(Tokenizer::match_special(specials, "ab+"), 2u);
  EXPECT_EQ(Tokenizer::match_special(specials, "+x"), 1u);
  EXPECT_EQ(Tokenizer::match_special(specials, ""), std::nullopt);
  EXPECT_EQ(Tokenizer::match_special({""}, "x"), std::nullopt);
}

TEST(Tokenizer, OddBytesNeverStall) {
  Tokenizer t;
  t.add_special("+");
  // Nine bytes including a NUL and bytes that are not UTF-8; each is kept inside some segment, so
  // the scan always moves forward.
  const std::string input("a\0b+\xff\xfe c\x80", 9);
  auto r = t.tokenize(input);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(texts(*r), (V{std::string("a\0b", 3), "+", "\xff\xfe", "c\x80"}));
}

TEST(Tokenizer, LongInputIsLinear) {
  Tokenizer t;
  for (const char* s : {"(", ")", "+", "let", "in", "=", "->", "::"}) t.add_special(s);
  std::string input;
  for (int i = 0; i < 200000; ++i) input += "let x1 = (y+z)->w in ";
  auto r = t.tokenize(input);
  ASSERT_TRUE(r.ok());
  // Each repetition gives 11 segments: let, x1, =, (, y, +, z, ), ->, w, in.
  EXPECT_EQ(r->size(), 200000u * 11);
  const std::string word(1 << 20, 'a');
  r = t.tokenize(word);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->size(), 1u);
}

// The tokenizer's algorithm in its plainest form: a scan of the whole
// sorted list at every position.
std::vector<std::string> reference(const V& sorted, std::string_view in) {
  auto word = [](unsigned char c) { return std::isalnum(c) || c == '_'; };
  // True when rest is a proper prefix of some special, that is, the special is longer than rest
  // and begins with it.
  auto inside = [&](std::string_view rest) {
    for (const std::string& s : sorted) {
      if (s.size() > rest.size() && s.compare(0, rest.size(), rest) == 0) return true;
    }
    return false;
  };
  V out;
  size_t pos = 0;
  while (pos < in.size()) {
    if (auto l = Tokenizer::match_special(sorted, in.substr(pos))) {
      out.emplace_back(in.substr(pos, *l));
      pos += *l;
    } else if (inside(in.substr(pos))) {
      out.emplace_back(in.substr(pos));
      break;
    } else if (in[pos] == ' ') {
      ++pos;
    } else {
      size_t p = pos + 1;
      while (p < in.size() && in[p] != ' ') {
        const bool both = word(in[p - 1]) && word(in[p]);
        // A word is cut where a special or the start of one begins, unless the cut would fall
        // between two word characters.
        if (Tokenizer::match_special(sorted, in.substr(p)) && !both) break;
        if (inside(in.substr(p)) && !both) break;
        ++p;
      }
      out.emplace_back(in.substr(pos, p - pos));
      pos = p;
    }
  }
  return out;
}

TEST(Tokenizer, AgreesWithThePlainScan) {
  uint64_t seed = 12345;
  // A fixed-seed linear congruential generator that takes its high bits, so every round and any
  // failure repeat exactly.
  auto next = [&seed](uint64_t n) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return (seed >> 33) % n;
  };
  const std::string alphabet = "ab+ ";
  auto random_text = [&](size_t len) {
    std::string t;
    for (size_t i = 0; i < len; ++i) t += alphabet[next(alphabet.size())];
    return t;
  };
  for (int round = 0; round < 400; ++round) {
    Tokenizer t;
    const size_t count = 1 + next(5);
    for (size_t i = 0; i < count; ++i) {
      // Some specials are long and repetitive, to exercise the long path.
      std::string s = next(3) == 0 ? std::string(65 + next(40), "ab+"[next(3)]) + random_text(next(3))
                                   : random_text(1 + next(3));
      t.add_special(s);
    }
    std::string input;
    const size_t pieces = next(8);
    for (size_t i = 0; i < pieces; ++i) {
      const uint64_t kind = next(3);
      if (kind == 0) {
        input += random_text(next(6));
      } else if (kind == 1) {
        input += t.specials()[next(t.specials().size())];
      } else {
        // Long runs make the naive comparisons of long specials expensive
        // enough to switch to the precomputed positions.
        input += std::string(next(1500), "ab+"[next(3)]);
      }
      // Dropping up to three trailing bytes leaves truncated specials, which exercises the
      // proper-prefix rule.
      if (next(3) == 0) input.resize(input.size() - std::min<size_t>(input.size(), next(4)));
    }
    // Built before tokenizing so sorted_specials() is the same list the tokenizer cuts with.
    t.build();
    auto got = t.tokenize(input);
    ASSERT_TRUE(got.ok());
    ASSERT_EQ(texts(*got), reference(t.sorted_specials(), input)) << "input: " << input;
  }
}

TEST(Tokenizer, LongSpecialsStayLinear) {
  const std::string a(200000, 'a');
  Tokenizer t;
  t.add_special(a);
  // The 200000-byte special matches at every position of the 400000-byte word, yet no cut falls
  // between two letters, so the word stays whole and the scan must not redo that work at each
  // position.
  auto r = t.tokenize(a + a);  // the special occurs at every position inside the word
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(texts(*r), V{a + a});
  Tokenizer u;
  u.add_special(a + "b");
  r = u.tokenize("x" + a.substr(1));  // every tail is a proper prefix of the special
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(texts(*r), V{"x" + a.substr(1)});
  // After "+" no word character precedes, so the tail that is a proper prefix of the special may
  // stand as its own segment.
  r = u.tokenize("+" + a.substr(1));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(texts(*r), (V{"+", a.substr(1)}));
}

}  // namespace
}  // namespace tavrel::engine::grammar::tokenizer
