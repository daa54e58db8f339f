/*
 * Checks the derivative, simplification, nullability, emptiness and prefix classification of `ops`
 * against small recursive reference versions and fixed tables, then the trace lines, trees a
 * million levels deep and character classes. `reference_deriv` and `reference_simplify` are
 * compared tree for tree, so the order of union operands they build must match `ops` exactly.
 * `reference_prefix_match` derives the whole text before simplifying once, which pins down what
 * `prefix_match` must return. `ScopedTrace` changes only the calling thread's debug config and
 * restores it when it goes out of scope, so the trace tests leave later tests silent.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/debug.h"
#include "regex/ops.h"
#include "regex/utf8.h"
#include "regex_test_util.h"

using namespace tavrel::regex;
using namespace tavrel::regex::testing_util;
using ops::PrefixStatus;
using PK = PrefixStatus::Kind;
namespace debug = tavrel::engine::debug;

namespace {

// The textbook derivative, recursive, for small trees only.
Regex reference_deriv(const Regex& r, char32_t c) {
  // Concat derives its left side first and adds the right side's derivative only when the left is
  // nullable, always as the second operand of the union; Star keeps a copy of itself behind the
  // child's derivative.
  switch (r.kind()) {
    case Kind::Empty:
    case Kind::Epsilon: return E();
    case Kind::Char: return r.ch() == c ? Eps() : E();
    // A reversed range such as z-a has lo above hi, so no c passes the test and it derives to
    // Empty.
    case Kind::Range: return r.lo() <= c && c <= r.hi() ? Eps() : E();
    case Kind::Concat: {
      Regex left = Cat(reference_deriv(r.left(), c), r.right());
      if (!ops::is_nullable(r.left())) return left;
      return Or(left, reference_deriv(r.right(), c));
    }
    case Kind::Union: return Or(reference_deriv(r.left(), c), reference_deriv(r.right(), c));
    case Kind::Star: return Cat(reference_deriv(r.child(), c), S(r.child()));
  }
  // Only reached for a kind the switch does not list.
  return E();
}

// The simplification laws, recursive, for small trees only.
Regex reference_simplify(const Regex& r) {
  // Simplifies children first, then applies the laws once at each node. Example:
  // Cat(Or(Cat(E,a),Eps), S(Cat(Eps,b))) becomes Or(E,Eps), then Eps, and S(b); Cat(Eps,S(b)) then
  // gives S(b), as the table below expects.
  switch (r.kind()) {
    case Kind::Concat: {
      Regex a = reference_simplify(r.left()), b = reference_simplify(r.right());
      if (a.is(Kind::Empty) || b.is(Kind::Empty)) return E();
      if (a.is(Kind::Epsilon)) return b;
      if (b.is(Kind::Epsilon)) return a;
      return Cat(a, b);
    }
    case Kind::Union: {
      Regex a = reference_simplify(r.left()), b = reference_simplify(r.right());
      if (a.is(Kind::Empty)) return b;
      if (b.is(Kind::Empty)) return a;
      // Duplicates are removed only when both simplified sides are equal; nested unions are
      // neither flattened nor reordered, so Or(Or(a,b),a) stays as it is.
      if (a == b) return a;
      return Or(a, b);
    }
    case Kind::Star: {
      Regex a = reference_simplify(r.child());
      // The star of Empty or Epsilon matches only "", so it is Epsilon.
      if (a.is(Kind::Empty) || a.is(Kind::Epsilon)) return Eps();
      return S(a);
    }
    default: return r;
  }
}

// Classification exactly as defined: simplify the unsimplified derivative once.
PrefixStatus reference_prefix_match(const Regex& r, std::string_view text) {
  // The checks run in this order, so Empty gives NoMatch before anything else and only a bare
  // Epsilon counts as Complete; in both cases rest is Empty.
  Regex d = ops::simplify(ops::derivative(r, text));
  if (ops::is_empty(d)) return {PK::NoMatch, E()};
  if (d.is(Kind::Epsilon)) return {PK::Complete, E()};
  if (ops::is_nullable(d)) return {PK::Extensible, d};
  return {PK::Prefix, d};
}

// Sets TRACE with the given filters for this thread, saving the previous config in `saved_` so the
// destructor can put it back.
class ScopedTrace {
 public:
  explicit ScopedTrace(std::vector<std::string> filters = {}) : saved_(debug::thread_config()) {
    debug::thread_config() = {std::move(filters), debug::DebugLevel::TRACE};
  }
  ~ScopedTrace() { debug::thread_config() = saved_; }

 private:
  debug::DebugConfig saved_;
};

}  // namespace

// `ops::deriv` builds the unsimplified tree. Example: Cat(S(a),b) by 'a' has a nullable left side,
// so it gives Or(Cat(Cat(Eps,S(a)),b), E), where E comes from deriving b by 'a'.
TEST(RegexDeriv, ExactTrees) {
  struct Case {
    Regex r;
    char32_t c;
    Regex expected;
  };
  Regex a = C('a'), b = C('b');
  const Case cases[] = {
      {E(), 'a', E()},
      {Eps(), 'a', E()},
      {a, 'a', Eps()},
      {a, 'b', E()},
      {R('a', 'c'), 'b', Eps()},
      {R('a', 'c'), 'a', Eps()},
      {R('a', 'c'), 'c', Eps()},
      {R('a', 'c'), 'd', E()},
      {R('c', 'a'), 'b', E()},
      {Lit("ab"), 'a', Cat(Eps(), b)},
      {Cat(S(a), b), 'a', Or(Cat(Cat(Eps(), S(a)), b), E())},
      {Cat(S(a), b), 'b', Or(Cat(Cat(E(), S(a)), b), Eps())},
      {Or(a, Cat(a, b)), 'a', Or(Eps(), Cat(Eps(), b))},
      {S(Lit("ab")), 'a', Cat(Cat(Eps(), b), S(Lit("ab")))},
      {S(S(a)), 'a', Cat(Cat(Eps(), S(a)), S(S(a)))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ops::deriv(c.r, c.c), c.expected) << c.r.to_string();
  }
}

// `derivative` applies one `deriv` per character with no simplification in between.
TEST(RegexDeriv, DerivativeDoesNotSimplifyBetweenSteps) {
  EXPECT_EQ(ops::derivative(Lit("ab"), ""), Lit("ab"));
  EXPECT_EQ(ops::derivative(Lit("ab"), "a"), Cat(Eps(), C('b')));
  EXPECT_EQ(ops::simplify(ops::derivative(Lit("ab"), "a")), C('b'));
  // Keeps going past the point where nothing can match.
  EXPECT_EQ(ops::derivative(C('a'), "bc"), E());
  // After 'a' the tree is Cat(Eps,b); its left side is nullable, so 'b' gives Or(Cat(E,b), Eps).
  EXPECT_EQ(ops::derivative(Lit("ab"), "ab"), Or(Cat(E(), C('b')), Eps()));
  // The text is decoded from UTF-8, so λ is a single step.
  EXPECT_EQ(ops::derivative(Lit("λé"), "λ"), Cat(Eps(), C(U'é')));
}

// Steps the reference over each char of the text and asks for an identical tree.
TEST(RegexDeriv, AgreesWithTextbookDefinitionOnRandomTrees) {
  RandomRegex gen(7);
  for (int i = 0; i < 2000; ++i) {
    Regex r = gen.make(5);
    std::string text = gen.text(4);
    Regex expected = r;
    for (char ch : text) expected = reference_deriv(expected, static_cast<char32_t>(ch));
    ASSERT_EQ(ops::derivative(r, text), expected) << r.to_string() << " / " << text;
  }
}

// Nullability and emptiness are structural: Cat is empty when either side is, Or only when both
// are.
TEST(RegexNullableEmpty, Table) {
  struct Case {
    Regex r;
    bool nullable, empty;
  };
  const Case cases[] = {
      {E(), false, true},
      {Eps(), true, false},
      {C('a'), false, false},
      {R('b', 'a'), false, false},  // structural: a reversed range is not Empty
      {S(E()), true, false},
      {Cat(Eps(), S(C('a'))), true, false},
      {Cat(C('a'), E()), false, true},
      {Cat(E(), Eps()), false, true},
      {Or(E(), Eps()), true, false},
      {Or(E(), Cat(C('a'), E())), false, true},
      {Or(C('a'), E()), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ops::is_nullable(c.r), c.nullable) << c.r.to_string();
    EXPECT_EQ(ops::is_empty(c.r), c.empty) << c.r.to_string();
  }
}

TEST(RegexSimplify, Table) {
  Regex a = C('a'), b = C('b');
  struct Case {
    Regex in, out;
  };
  const Case cases[] = {
      {Or(Lit("xy"), Lit("xy")), Lit("xy")},
      {Or(a, b), Or(a, b)},
      {Or(b, a), Or(b, a)},
      {S(E()), Eps()},
      {S(Eps()), Eps()},
      {S(Or(E(), Eps())), Eps()},
      {Cat(a, E()), E()},
      {Cat(E(), Eps()), E()},
      {Cat(Eps(), a), a},
      {Cat(a, Eps()), a},
      {Or(E(), a), a},
      {Or(a, E()), a},
      {Or(Cat(Eps(), a), a), a},
      {S(S(a)), S(S(a))},
      {Or(Or(a, b), a), Or(Or(a, b), a)},  // no flattening or reordering
      {R('a', 'a'), R('a', 'a')},
      {Or(R('a', 'b'), R('c', 'd')), Or(R('a', 'b'), R('c', 'd'))},
      {Cat(Or(Cat(E(), a), Eps()), S(Cat(Eps(), b))), S(b)},
  };
  for (const Case& c : cases) EXPECT_EQ(ops::simplify(c.in), c.out) << c.in.to_string();
}

// Checks that simplify is idempotent, and that whenever a derivative's `known_simplified` flag is
// set the reference finds nothing left to simplify.
TEST(RegexSimplify, AgreesWithTheLawsOnRandomTrees) {
  RandomRegex gen(5);
  for (int i = 0; i < 3000; ++i) {
    Regex r = gen.make(6);
    Regex s = ops::simplify(r);
    ASSERT_EQ(s, reference_simplify(r)) << r.to_string();
    ASSERT_EQ(ops::simplify(s), s) << r.to_string();
    // Derivatives of simplified trees are built simplified.
    Regex d = ops::simplify(ops::deriv(s, 'a'));
    if (d.known_simplified()) {
      ASSERT_EQ(reference_simplify(d), d) << r.to_string();
    }
  }
  // Each of these three trees holds a reducible spot (a duplicate union, a trailing Eps, an Empty
  // operand), so the flag must be off; the fourth holds none.
  EXPECT_FALSE(Or(C('a'), C('a')).known_simplified());
  EXPECT_FALSE(Cat(C('a'), Eps()).known_simplified());
  EXPECT_FALSE(S(Or(C('a'), E())).known_simplified());
  EXPECT_TRUE(Cat(Or(C('a'), C('b')), S(C('c'))).known_simplified());
}

// When no law applies, simplify hands back the very same node, not a rebuilt copy.
TEST(RegexSimplify, SharesUnchangedTrees) {
  Regex r = Cat(Or(C('a'), R('0', '9')), S(C('b')));
  EXPECT_TRUE(ops::simplify(r).same_node(r));
}

// rest is the simplified derivative for Prefix and Extensible and Empty otherwise; text left over
// after a full match gives NoMatch.
TEST(RegexPrefixMatch, Table) {
  Regex a = C('a'), b = C('b');
  struct Case {
    Regex r;
    std::string text;
    PK kind;
    Regex rest;
  };
  const Case cases[] = {
      {Lit("ab"), "", PK::Prefix, Cat(a, b)},
      {Lit("ab"), "a", PK::Prefix, b},
      {Lit("ab"), "ab", PK::Complete, E()},
      {Lit("ab"), "b", PK::NoMatch, E()},
      {Lit("ab"), "abc", PK::NoMatch, E()},
      {S(a), "", PK::Extensible, S(a)},
      {S(a), "aa", PK::Extensible, S(a)},
      {S(a), "b", PK::NoMatch, E()},
      {Or(a, Cat(a, b)), "a", PK::Extensible, Or(Eps(), b)},
      {Eps(), "", PK::Complete, E()},
      {E(), "", PK::NoMatch, E()},
      {S(E()), "", PK::Complete, E()},
      // A reversed range is structurally non-empty: it stays a prefix.
      {R('z', 'a'), "", PK::Prefix, R('z', 'a')},
      {Cat(S(C(U'λ')), C('.')), "λλ", PK::Prefix, Cat(S(C(U'λ')), C('.'))},
      {Cat(S(C(U'λ')), C('.')), "λλ.", PK::Complete, E()},
      {Cat(Or(a, Eps()), Or(b, Eps())), "a", PK::Extensible, Or(b, Eps())},
  };
  for (const Case& c : cases) {
    PrefixStatus got = ops::prefix_match(c.r, c.text);
    EXPECT_EQ(got.kind, c.kind) << c.r.to_string() << " / " << c.text;
    EXPECT_EQ(got.rest, c.rest) << c.r.to_string() << " / " << c.text;
  }
}

// Holds `prefix_match` to the derive-then-simplify-once definition on random trees, comparing both
// kind and rest.
TEST(RegexPrefixMatch, AgreesWithSimplifiedDerivativeOnRandomTrees) {
  RandomRegex gen(11);
  for (int i = 0; i < 5000; ++i) {
    Regex r = gen.make(i % 7);
    std::string text = gen.text(5);
    PrefixStatus got = ops::prefix_match(r, text);
    PrefixStatus want = reference_prefix_match(r, text);
    ASSERT_EQ(got.kind, want.kind) << r.to_string() << " / " << text;
    ASSERT_EQ(got.rest, want.rest) << r.to_string() << " / " << text;
  }
}

// Trace lines come in post-order: the children of a node print before the node does.
TEST(RegexTrace, DerivLinesInPostOrder) {
  {
    // Runs before any ScopedTrace exists, so the default config must print nothing.
    testing::internal::CaptureStdout();
    ops::deriv(C('a'), 'a');
    ops::prefix_match(Lit("ab"), "a");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "silent by default";
  }
  ScopedTrace trace({"deriv"});
  testing::internal::CaptureStdout();
  ops::deriv(C('a'), 'a');
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[TRACE:deriv] ∂a/∂a = ε\n");

  testing::internal::CaptureStdout();
  ops::deriv(Lit("ab"), 'a');
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[TRACE:deriv] ∂a/∂a = ε\n"
            "[TRACE:deriv] ∂ab/∂a = εb\n");

  // A shared subtree writes its lines every time it is reached; the right
  // side of a Concat is derived only after a nullable left side.
  Regex x = Or(C('x'), R('0', '9'));
  testing::internal::CaptureStdout();
  // S(x) is nullable, so the right-hand x is derived too, and its lines appear a second time.
  ops::deriv(Cat(S(x), x), '5');
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[TRACE:deriv] ∂x/∂5 = ∅\n"
            "[TRACE:deriv] ∂[0-9]/∂5 = ε\n"
            "[TRACE:deriv] ∂(x|[0-9])/∂5 = (∅|ε)\n"
            "[TRACE:deriv] ∂(x|[0-9])*/∂5 = (∅|ε)(x|[0-9])*\n"
            "[TRACE:deriv] ∂x/∂5 = ∅\n"
            "[TRACE:deriv] ∂[0-9]/∂5 = ε\n"
            "[TRACE:deriv] ∂(x|[0-9])/∂5 = (∅|ε)\n"
            "[TRACE:deriv] ∂(x|[0-9])*(x|[0-9])/∂5 = ((∅|ε)(x|[0-9])*(x|[0-9])|(∅|ε))\n");

  // derivative and prefix_match write the lines of every step.
  testing::internal::CaptureStdout();
  // The first step yields ε, and the second derives ε by 'b' to ∅; both lines are printed.
  PrefixStatus st = ops::prefix_match(C('a'), "ab");
  EXPECT_EQ(st.kind, PK::NoMatch);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[TRACE:deriv] ∂a/∂a = ε\n"
            "[TRACE:deriv] ∂ε/∂b = ∅\n");
}

// Even at TRACE level, a filter list without "deriv" suppresses these lines.
TEST(RegexTrace, FilterExcludingDerivIsSilent) {
  ScopedTrace trace({"synth"});
  testing::internal::CaptureStdout();
  ops::deriv(Lit("ab"), 'a');
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Runs every operation on a literal a million characters long; the recursive reference functions
// above are never called on it.
TEST(RegexDeep, MillionCharLiteral) {
  const size_t n = 1000000;
  std::string text(n, 'x');
  Regex r = Lit(text);
  // One step: the left spine is rebuilt with Epsilon at the bottom.
  Regex d = ops::deriv(r, 'x');
  EXPECT_EQ(d.tree_size(), r.tree_size());
  EXPECT_FALSE(ops::is_nullable(d));
  // Simplifying drops the Epsilon left by the first step, leaving the literal one character
  // shorter.
  EXPECT_EQ(ops::simplify(d), Lit(std::string(n - 1, 'x')));
  EXPECT_TRUE(ops::is_empty(ops::simplify(ops::deriv(r, 'y'))));
  EXPECT_EQ(ops::derivative(r, "").tree_size(), r.tree_size());

  PrefixStatus p = ops::prefix_match(r, "xxx");
  EXPECT_EQ(p.kind, PK::Prefix);
  EXPECT_EQ(p.rest, Lit(std::string(n - 3, 'x')));
  EXPECT_EQ(ops::prefix_match(r, text).kind, PK::Complete);
  EXPECT_EQ(ops::prefix_match(r, text + "x").kind, PK::NoMatch);
  EXPECT_EQ(ops::prefix_match(r, "y").kind, PK::NoMatch);

  EXPECT_TRUE(ops::matches(r, text));
  EXPECT_FALSE(ops::matches(r, text.substr(1)));
  // match_len gives the length of the longest matching prefix, so it stops at n before the "yy".
  EXPECT_EQ(ops::match_len(r, text + "yy"), n);
  EXPECT_TRUE(r.has_intersection(Lit(text)));
  EXPECT_FALSE(r.has_intersection(Lit(text.substr(1))));
}

// Right-nested chains a million deep: cat holds n+1 copies of 'a', and alt ends in 'z' under
// alternating a and b branches.
TEST(RegexDeep, MillionDeepRightChains) {
  const size_t n = 1000000;
  // a(a(a(...(a)))) and (a|(a|(...))), built bottom up.
  Regex cat = C('a'), alt = C('z');
  for (size_t i = 0; i < n; ++i) {
    cat = Cat(C('a'), std::move(cat));
    alt = Or(C(i % 2 ? 'a' : 'b'), std::move(alt));
  }
  Regex d = ops::deriv(cat, 'a');
  // The left side C('a') is not nullable, so the derivative is Cat(Eps, rest) with nothing added
  // by a union.
  EXPECT_TRUE(d.left().is(Kind::Epsilon));
  EXPECT_EQ(ops::prefix_match(cat, "aaaa").kind, PK::Prefix);
  EXPECT_EQ(ops::prefix_match(alt, "z").kind, PK::Complete);
  EXPECT_EQ(ops::prefix_match(alt, "a").kind, PK::Complete);
  EXPECT_EQ(ops::prefix_match(alt, "c").kind, PK::NoMatch);
  EXPECT_TRUE(ops::simplify(ops::deriv(alt, 'z')).is(Kind::Epsilon));
  EXPECT_TRUE(ops::matches(alt, "z"));
  // cat matches exactly n+1 a's, so the five extra ones are left outside the longest match.
  EXPECT_EQ(ops::match_len(cat, std::string(n + 5, 'a')), n + 1);
  EXPECT_TRUE(alt.has_intersection(C('z')));
}

// union_many of chars and ranges gives a class; only the trees listed below it fail `is_class`.
TEST(RegexClass, MembershipTable) {
  // (a | [x-z] | [q-c] | [c-f] | [g-h] | 0x10FFFF): the reversed range
  // holds nothing, adjacent and overlapping ranges merge.
  Regex cls = Regex::union_many({C('a'), R('x', 'z'), R('q', 'c'), R('c', 'f'), R('g', 'h'), C(0x10FFFF)});
  ASSERT_TRUE(cls.is_class());
  struct Case {
    char32_t c;
    bool in;
  };
  const Case cases[] = {{'a', true},  {'b', false}, {'c', true},  {'f', true},      {'g', true},     {'h', true},
                        {'i', false}, {'q', false}, {'w', false}, {'x', true},      {'z', true},     {'{', false},
                        {0, false},   {0x10FFFF, true}, {0x10FFFE, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(cls.class_contains(c.c), c.in) << uint32_t{c.c};
    // Each code point is encoded as UTF-8, and a one-character class then classifies it as either
    // Complete or NoMatch.
    EXPECT_EQ(ops::prefix_match(cls, tavrel::regex::utf8::encode(c.c)).kind, c.in ? PK::Complete : PK::NoMatch);
  }
  EXPECT_FALSE(Or(C('a'), Eps()).is_class());
  EXPECT_FALSE(Cat(C('a'), C('b')).is_class());
  EXPECT_FALSE(E().is_class());

  // Built once, read from several threads.
  std::vector<Regex> pieces;
  // The even code points from 0x100 to 0xFFE make 0xF00/2 = 1920 members, and each of the 4
  // threads counts all of them.
  for (char32_t c = 0x100; c < 0x1000; c += 2) pieces.push_back(C(c));
  Regex wide = Regex::union_many(std::move(pieces));
  std::vector<std::thread> threads;
  std::atomic<int> hits{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (char32_t c = 0x100; c < 0x1000; ++c) hits += wide.class_contains(c);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(hits.load(), 4 * (0xF00 / 2));
}
