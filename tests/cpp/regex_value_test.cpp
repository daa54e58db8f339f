/*
 * Checks Regex as a value: how literal, union_many, plus and star shape their trees, and how
 * literal_value reads a character concatenation back to text. It also covers the readable
 * to_string form, structural equality and hashing, and million-node literals and nestings that are
 * built, compared, hashed and printed.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "regex/regex.h"

using tavrel::regex::Kind;
using tavrel::regex::Regex;

TEST(RegexValue, LiteralShapes) {
  // An empty literal is epsilon and one character is a Char; longer literals nest to the left, so
  // "abc" is (a b) c.
  EXPECT_TRUE(Regex::literal("").is(Kind::Epsilon));
  EXPECT_EQ(Regex::literal("a"), Regex::chr('a'));
  EXPECT_EQ(Regex::literal("ab"), Regex::cat(Regex::chr('a'), Regex::chr('b')));
  Regex abc = Regex::literal("abc");
  ASSERT_TRUE(abc.is(Kind::Concat));
  EXPECT_TRUE(abc.left().is(Kind::Concat));
  EXPECT_EQ(abc.right(), Regex::chr('c'));
}

TEST(RegexValue, LiteralValue) {
  // Text comes only from concatenations of Char nodes in either nesting; epsilon, an epsilon
  // factor or a one-character Range give none.
  EXPECT_FALSE(Regex::epsilon().literal_value());
  EXPECT_EQ(*Regex::literal("a").literal_value(), "a");
  Regex right_nested = Regex::cat(Regex::chr('a'), Regex::cat(Regex::chr('b'), Regex::chr('c')));
  EXPECT_EQ(*right_nested.literal_value(), "abc");
  EXPECT_FALSE(Regex::cat(Regex::chr('a'), Regex::epsilon()).literal_value());
  EXPECT_FALSE(Regex::range('a', 'a').literal_value());
}

TEST(RegexValue, UnionMany) {
  // An empty list gives the Empty language, and unions fold from the left.
  EXPECT_TRUE(Regex::union_many({}).is(Kind::Empty));
  EXPECT_EQ(Regex::union_many({Regex::chr('x')}), Regex::chr('x'));
  Regex a = Regex::chr('a'), b = Regex::chr('b'), c = Regex::chr('c'), d = Regex::chr('d');
  EXPECT_EQ(Regex::union_many({a, b, c, d}), Regex::or_(Regex::or_(Regex::or_(a, b), c), d));
}

TEST(RegexValue, ReadableText) {
  EXPECT_EQ(Regex::plus(Regex::chr('a')).to_string(), "aa*");
  // No parentheses are added around a starred concatenation, so "ab*" here stands for (ab)*.
  EXPECT_EQ(Regex::star(Regex::literal("ab")).to_string(), "ab*");
  EXPECT_EQ(Regex::range('a', 'a').to_string(), "[a-a]");
  EXPECT_EQ(Regex::empty().to_string(), "∅");
  EXPECT_EQ(Regex::or_(Regex::epsilon(), Regex::chr('x')).to_string(), "(ε|x)");
}

TEST(RegexValue, StructuralEquality) {
  Regex a = Regex::chr('a'), b = Regex::chr('b');
  // Equality follows structure, not language: union operands keep their order and an epsilon
  // factor is kept.
  EXPECT_NE(Regex::or_(a, b), Regex::or_(b, a));
  EXPECT_NE(Regex::cat(Regex::epsilon(), a), a);
  EXPECT_EQ(Regex::or_(a, b), Regex::or_(Regex::chr('a'), Regex::chr('b')));
  EXPECT_EQ(Regex::or_(a, b).hash(), Regex::or_(Regex::chr('a'), Regex::chr('b')).hash());
  std::unordered_set<Regex, tavrel::regex::RegexHash> set{Regex::or_(a, b), Regex::or_(b, a)};
  EXPECT_EQ(set.size(), 2u);
}

TEST(RegexValue, DeepLiteralIsSafe) {
  std::string text(1000000, 'x');
  Regex r = Regex::literal(text);
  Regex copy = r;
  Regex rebuilt = Regex::literal(text);
  EXPECT_EQ(r, rebuilt);
  EXPECT_EQ(r.hash(), rebuilt.hash());
  EXPECT_EQ(r.to_string(), text);
  EXPECT_EQ(*r.literal_value(), text);
  // One million Char nodes and 999999 concatenations make 1999999 nodes.
  EXPECT_EQ(r.tree_size(), 1999999u);
}

TEST(RegexValue, PlusAndStarShapes) {
  Regex a = Regex::chr('a'), b = Regex::chr('b');
  EXPECT_EQ(Regex::plus(a), Regex::cat(a, Regex::star(a)));
  EXPECT_EQ(Regex::cat(a, Regex::star(b)).to_string(), Regex::star(Regex::cat(a, b)).to_string());
  EXPECT_NE(Regex::cat(a, Regex::star(b)), Regex::star(Regex::cat(a, b)));
  EXPECT_NE(Regex::range('a', 'b'), Regex::range('a', 'c'));
  EXPECT_NE(Regex::chr('a'), Regex::range('a', 'a'));
  EXPECT_EQ(Regex::or_(Regex::range('a', 'z'), Regex::star(Regex::epsilon())).to_string(), "([a-z]|ε*)");
}

TEST(RegexValue, DeepNestingIsSafe) {
  // A million nested stars and a million-deep right-nested union.
  const size_t n = 1000000;
  Regex stars = Regex::chr('x'), alts = Regex::chr('z');
  for (size_t i = 0; i < n; ++i) {
    stars = Regex::star(std::move(stars));
    alts = Regex::or_(Regex::chr('a'), std::move(alts));
  }
  Regex stars2 = Regex::chr('x');
  for (size_t i = 0; i < n; ++i) stars2 = Regex::star(std::move(stars2));
  EXPECT_EQ(stars, stars2);
  EXPECT_EQ(stars.hash(), stars2.hash());
  EXPECT_EQ(stars.to_string(), "x" + std::string(n, '*'));
  EXPECT_NE(alts, stars);
  EXPECT_EQ(alts.to_string().size(), 4 * n + 1);  // "(a|" ... "z" ... ")"
  EXPECT_FALSE(alts.literal_value());
  // Any star is nullable; a union of characters that ends in z is not.
  EXPECT_TRUE(stars.nullable());
  EXPECT_FALSE(alts.nullable());
}
