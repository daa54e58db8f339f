// The first characters of a language and the shortcut they give
// Regex::has_intersection, against the product automaton alone.
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "regex/first_chars.h"
#include "regex/ops.h"
#include "regex/reference.h"
#include "regex_test_util.h"

namespace tavrel::regex {
namespace {

using namespace testing_util;
using Intervals = std::vector<std::pair<char32_t, char32_t>>;

TEST(RegexFirstChars, Shapes) {
  struct Case {
    Regex r;
    Intervals want;
  };
  const Case cases[] = {
      {E(), {}},
      {Eps(), {}},
      {Lit("let"), {{'l', 'l'}}},
      {Cat(S(C('a')), C('b')), {{'a', 'b'}}},         // a nullable left side passes on
      {Cat(C('a'), S(C('b'))), {{'a', 'a'}}},         // a non-nullable one does not
      {Cat(Or(Eps(), R('0', '9')), C('x')), {{'0', '9'}, {'x', 'x'}}},
      {Or(R('z', 'a'), C('q')), {{'q', 'q'}}},         // a reversed range holds nothing
      {Cat(C('a'), E()), {{'a', 'a'}}},                // a superset where the language is empty
      {*Regex::from_str("[a-c][0-9]|[d-f]x"), {{'a', 'f'}}},
  };
  for (const Case& c : cases) EXPECT_EQ(first_chars(c.r, 64), std::optional<Intervals>(c.want)) << c.r.to_string();
  // Past the walk's bound: no answer rather than a partial one.
  Regex wide = C('a');
  for (int i = 0; i < 40; ++i) wide = Or(Cat(S(C('b')), wide), C(static_cast<char32_t>('c' + i)));
  EXPECT_EQ(first_chars(wide, 16), std::nullopt);
  EXPECT_TRUE(first_chars(wide, 1000));
}

TEST(RegexFirstChars, DisjointOnlyWhenNoTextIsShared) {
  const Regex hole = *Regex::from_str("\\?[A-Za-z0-9_]+");
  struct Case {
    Regex a, b;
    bool disjoint;
  };
  const Case cases[] = {
      {hole, *Regex::from_str("[a-z]+"), true},
      {hole, Lit("->"), true},
      {hole, *Regex::from_str("[^a]*"), false},  // begins with anything but a
      {Eps(), Lit("a"), true},                   // "" is not in both
      {S(C('a')), S(C('b')), false},             // "" is in both
      {Cat(C('a'), E()), C('a'), false},         // shared first character, no shared text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(first_chars_disjoint(c.a, c.b), c.disjoint) << c.a.to_string() << " & " << c.b.to_string();
    EXPECT_EQ(first_chars_disjoint(c.b, c.a), c.disjoint) << c.b.to_string() << " & " << c.a.to_string();
  }
}

// The shortcut never says "disjoint" where the product finds a shared
// text, it fires often enough to matter, and has_intersection with it
// answers as the product alone.
TEST(RegexFirstChars, ShortcutAgreesWithProductOnRandomPairs) {
  RandomRegex gen(31);
  int fired = 0;
  for (int i = 0; i < 3000; ++i) {
    Regex x = gen.make(1 + i % 4);
    Regex y = gen.make(1 + (i / 4) % 4);
    if (i % 3 == 0) y = Cat(C(U'a' + i % 3), y);  // a fixed first character, often another one
    const bool plain = ops::reference::has_intersection(x, y);
    if (first_chars_disjoint(x, y)) {
      ++fired;
      ASSERT_FALSE(plain) << x.to_string() << " & " << y.to_string();
    }
    ASSERT_EQ(x.has_intersection(y), plain) << x.to_string() << " & " << y.to_string();
  }
  EXPECT_GT(fired, 300);
}

}  // namespace
}  // namespace tavrel::regex
