// Terms: structure, text forms, unification, renaming, and deep terms.
#include "typing/term.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/text.h"
#include "typing/evidence.h"
#include "typing/unify.h"

namespace tavrel::typing::term {
namespace {

using pattern::Pattern;
using regex::Regex;

Term V(std::string n) { return Term::var(std::move(n)); }
Term L(std::string_view text) { return Term::leaf(Pattern::raw(text)); }
Term C(std::string l, std::vector<Term> k = {}) { return Term::con(std::move(l), std::move(k)); }
Term Top() { return Term::top(); }

TEST(TermValue, EqualityIsStructural) {
  EXPECT_EQ(C("f", {V("x"), L("a")}), C("f", {V("x"), L("a")}));
  EXPECT_EQ(C("f", {V("x")}).hash(), C("f", {V("x")}).hash());
  EXPECT_NE(C("f", {V("x")}), C("f", {V("y")}));
  EXPECT_NE(C("f", {V("x")}), C("g", {V("x")}));
  EXPECT_NE(C("f"), C("f", {V("x")}));
  // A variable and a constructor with the same text are different terms.
  EXPECT_NE(V("f"), C("f"));
  EXPECT_EQ(Term(), Top());
  EXPECT_TRUE(V("⊤").is_top());
  EXPECT_FALSE(V("T").is_top());
  // Same language, different tree: not equal.
  Term ab = L("ab");
  Term ab2 = Term::leaf(Pattern{Regex::cat(Regex::chr('a'), Regex::cat(Regex::chr('b'), Regex::epsilon()))});
  EXPECT_NE(ab, ab2);
  EXPECT_EQ(ab, L("ab"));
}

TEST(TermValue, TextForms) {
  struct Case {
    Term t;
    std::string text;
  };
  std::vector<Case> cases = {
      {V("x#12"), "?x"},
      {V("x%1048576"), "?x%1048576"},
      {V("#"), "?"},
      {C("arrow", {V("a"), L("int")}), "arrow(?a, int)"},
      {C("unit"), "unit()"},
      {C("f", {C("g", {V("a#1"), V("b")}), L("c")}), "f(g(?a, ?b), c)"},
      {L("''"), "ε"},
      {Term::leaf(Pattern{Regex::empty()}), "∅"},
      {Term::leaf(Pattern{Regex::star(Regex::range('a', 'z'))}), "[a-z]*"},
      {Top(), "?⊤"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.t.to_string(), c.text);
}

TEST(TermValue, PatternRaw) {
  EXPECT_EQ(Pattern::raw("  'x y'\t").regex(), Regex::literal("x y"));
  EXPECT_EQ(Pattern::raw("'").regex(), Regex::literal("'"));
  EXPECT_EQ(Pattern::raw("''").regex(), Regex::epsilon());
  EXPECT_EQ(Pattern::raw("").regex(), Regex::epsilon());
  EXPECT_EQ(Pattern::raw("\u00a0int\u3000").regex(), Regex::literal("int"));
  EXPECT_EQ(Pattern::raw("'a").regex(), Regex::literal("'a"));
  EXPECT_EQ(Pattern::raw("é").to_string(), "é");
}

// A literal leaf keeps its text and builds its Regex on demand; it must
// compare, hash, print and unify exactly as the Regex-built leaf of the same
// language, over many generated texts (ASCII, multi-byte, malformed bytes).
TEST(TermValue, LiteralLeavesAgreeWithTheirRegex) {
  const std::vector<std::string> alphabet = {"a", "b", "'", " ", "é", "\u2502", "\U0001F600", "\xff", "\xe2\x94"};
  std::vector<std::string> texts = {"", "''", "ε", "\xef\xbf\xbd"};
  uint64_t seed = 12345;
  auto next = [&] { return (seed = seed * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
  for (int i = 0; i < 300; ++i) {
    std::string t;
    for (uint64_t n = next() % 6; n > 0; --n) t += alphabet[next() % alphabet.size()];
    texts.push_back(t);
  }
  // The text a literal leaf holds: trimmed, one pair of quotes removed.
  auto inner = [](std::string_view t) {
    t = support::text::trim(t);
    return t.size() > 1 && t.front() == '\'' && t.back() == '\'' ? t.substr(1, t.size() - 2) : t;
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    const Pattern kept = Pattern::raw(t);
    const Regex built = Regex::literal(inner(t));
    const Pattern plain{built};
    EXPECT_EQ(Regex::literal_hash(t), Regex::literal(t).hash());
    EXPECT_EQ(kept.regex(), built);
    EXPECT_EQ(kept.hash(), plain.hash());
    EXPECT_TRUE(kept == plain && plain == kept);
    EXPECT_EQ(kept.to_string(), plain.to_string());
    EXPECT_EQ(Term::leaf(kept), Term::leaf(plain));
    EXPECT_EQ(Term::leaf(kept).hash(), Term::leaf(plain).hash());
    EXPECT_EQ(Term::leaf(kept).to_string(), Term::leaf(plain).to_string());
    // Copies and moves keep the language, built or not.
    Pattern copy = kept;
    Pattern moved = std::move(copy);
    EXPECT_EQ(moved.regex(), built);
    copy = moved;
    EXPECT_EQ(copy, plain);
  }
  // Unification of leaves: kept texts against kept texts and against
  // Regex-built leaves give the answer the Regex-built pairs give.
  for (size_t i = 0; i < texts.size(); i += 7) {
    for (size_t j = 0; j < texts.size(); j += 5) {
      const Term a = L(texts[i]), b = L(texts[j]);
      const Term pa = Term::leaf(Pattern{a.pattern().regex()}), pb = Term::leaf(Pattern{b.pattern().regex()});
      Substitution s1, s2, s3;
      const bool want = unify(pa, pb, s1, true);
      EXPECT_EQ(unify(a, b, s2, true), want) << texts[i] << " / " << texts[j];
      EXPECT_EQ(unify(a, pb, s3, true), want) << texts[i] << " / " << texts[j];
    }
  }
  // A right-nested chain spells the same text but is another tree.
  EXPECT_NE(Pattern::raw("abc"), Pattern{Regex::cat(Regex::chr('a'), Regex::cat(Regex::chr('b'), Regex::chr('c')))});
  EXPECT_NE(Pattern::raw("ab"), Pattern::raw("abc"));
  EXPECT_EQ(Pattern::raw("").to_string(), "ε");
  // A long literal: its chain is built on demand and freed with the leaf.
  const std::string long_text(100000, 'q');
  const Term leaf = L(long_text);
  EXPECT_EQ(leaf.hash(), Term::leaf(Pattern{Regex::literal(long_text)}).hash());
  EXPECT_EQ(leaf.pattern().regex().tree_size(), 2 * long_text.size() - 1);
  EXPECT_EQ(leaf.to_string(), long_text);
}

TEST(TermValue, VarsAndFreshen) {
  Term t = C("f", {V("a"), C("g", {V("b"), V("a")}), L("c")});
  std::vector<std::string_view> vs = t.vars();
  EXPECT_EQ(vs, (std::vector<std::string_view>{"a", "b", "a"}));
  EXPECT_EQ(C("f", {V("a"), V("b"), V("a")}).freshen(7), C("f", {V("a%7"), V("b%8"), V("a%7")}));
  Term f = C("f", {Top(), V("x")}).freshen(0);
  EXPECT_EQ(f, C("f", {V("⊤%0"), V("x%1")}));
  EXPECT_FALSE(f.children()[0].is_top());
  EXPECT_EQ(L("a").freshen(3), L("a"));
  EXPECT_TRUE(contains_var(Top()));
  EXPECT_TRUE(contains_var(C("f", {L("a"), C("g", {V("x")})})));
  EXPECT_FALSE(contains_var(C("f", {L("a"), C("g")})));
  EXPECT_FALSE(contains_var(L("a")));
}

TEST(TermUnify, TopIsAWildcard) {
  Substitution s;
  EXPECT_TRUE(unify(Top(), C("f", {V("x")}), s, true));
  EXPECT_TRUE(unify(C("f", {V("x")}), Top(), s, true));
  EXPECT_TRUE(unify(V("x"), Top(), s, true));
  EXPECT_TRUE(s.empty());
}

TEST(TermUnify, Variables) {
  Substitution s;
  EXPECT_TRUE(unify(V("x"), V("x"), s, true));
  EXPECT_TRUE(s.empty());
  EXPECT_TRUE(unify(V("x"), V("y"), s, true));
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s.at("x"), V("y"));
  EXPECT_EQ(term::apply(V("x"), s), V("y"));

  Substitution o;
  EXPECT_FALSE(unify(V("x"), C("f", {V("x")}), o, true));
  o.emplace("y", V("x"));
  EXPECT_FALSE(unify(V("x"), C("f", {V("y")}), o, true));
  EXPECT_FALSE(unify(C("f", {V("y")}), V("x"), o, true));
  // Without the check the binding is made.
  Substitution n;
  EXPECT_TRUE(unify(V("x"), C("f", {V("x")}), n, false));
}

TEST(TermUnify, FailureKeepsEarlierBindings) {
  Substitution s;
  EXPECT_FALSE(unify(C("f", {V("x"), L("a")}), C("f", {L("b"), L("c")}), s, true));
  ASSERT_EQ(s.count("x"), 1u);
  EXPECT_EQ(s.at("x"), L("b"));
}

TEST(TermUnify, LeavesAndShapes) {
  struct Case {
    Term a, b;
    bool ok;
  };
  Term az = Term::leaf(Pattern{Regex::star(Regex::range('a', 'z'))});
  std::vector<Case> cases = {
      {L("abc"), az, true},
      {L("a"), L("b"), false},
      {L("a"), C("a"), false},
      {C("a"), L("a"), false},
      {C("f", {V("x")}), C("f", {V("x"), V("y")}), false},
      {C("f"), C("f"), true},
      {C("f"), C("g"), false},
      {L("a"), Term::leaf(Pattern{Regex::empty()}), false},
      {Term::leaf(Pattern{Regex::empty()}), Term::leaf(Pattern{Regex::empty()}), false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    Substitution s;
    EXPECT_EQ(unify(cases[i].a, cases[i].b, s, true), cases[i].ok) << i;
    EXPECT_TRUE(s.empty()) << i;
  }
  // Languages rather than trees; asked twice, the second answer comes from
  // the answer table.
  Term az_plus = Term::leaf(Pattern{Regex::plus(Regex::range('a', 'z'))});
  Term digits = Term::leaf(Pattern{Regex::plus(Regex::range('0', '9'))});
  Term digits_star = Term::leaf(Pattern{Regex::star(Regex::range('0', '9'))});
  Term inverted = Term::leaf(Pattern{Regex::range('z', 'a')});
  std::vector<Case> languages = {
      {az, digits, false},      {az, digits_star, true}, {az_plus, az, true},      {inverted, inverted, false},
      {az_plus, az_plus, true}, {digits, L("42"), true}, {L("4x"), digits, false},
  };
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < languages.size(); ++i) {
      Substitution s;
      EXPECT_EQ(unify(languages[i].a, languages[i].b, s, true), languages[i].ok) << i;
    }
  Substitution s;
  EXPECT_TRUE(unify(L("a"), V("x"), s, true));
  EXPECT_EQ(s.at("x"), L("a"));
  // A leaf term shared by both sides still needs a common word.
  Term e = C("f", {Term::leaf(Pattern{Regex::empty()})});
  Substitution s2;
  EXPECT_FALSE(unify(e, e, s2, true));
}

TEST(TermUnify, WalkAndApplyFollowChains) {
  Substitution s;
  s.emplace("x", V("y"));
  s.emplace("y", C("g", {V("z")}));
  s.emplace("z", L("a"));
  EXPECT_EQ(walk(V("x"), s), C("g", {V("z")}));
  EXPECT_EQ(term::apply(V("x"), s), C("g", {L("a")}));
  EXPECT_EQ(term::apply(C("h", {V("x"), V("w")}), s), C("h", {C("g", {L("a")}), V("w")}));
  EXPECT_FALSE(occurs("z", V("x"), s));  // z itself is bound to a leaf
  EXPECT_TRUE(occurs("w", C("k", {V("x"), V("w")}), s));
  EXPECT_FALSE(occurs("x", V("x"), s));  // x walks to g(a)
  s.emplace("p", C("f", {V("q")}));
  EXPECT_TRUE(occurs("q", V("p"), s));
}

TEST(TermUnify, CyclicSubstitutionsStillEnd) {
  Substitution s;
  s.emplace("a", V("b"));
  s.emplace("b", V("a"));
  Term w = walk(V("a"), s);
  EXPECT_TRUE(w.is_var());
  s.emplace("c", C("f", {V("c")}));
  EXPECT_EQ(term::apply(V("c"), s), C("f", {V("c")}));
  EXPECT_FALSE(occurs("c", V("c"), s));  // ends; the walked c is never unbound
  EXPECT_FALSE(occurs("q", V("c"), s));
}

TEST(TermUnify, SharedBindingsApplyWithoutBlowUp) {
  // x0 = a, x{i+1} = p(x{i}, x{i}): the unfolded tree has 2^60 leaves.
  Substitution s;
  s.emplace("x0", L("a"));
  for (int i = 0; i < 60; ++i)
    s.emplace("x" + std::to_string(i + 1), C("p", {V("x" + std::to_string(i)), V("x" + std::to_string(i))}));
  Term t = term::apply(V("x60"), s);
  EXPECT_FALSE(contains_var(t));
  EXPECT_FALSE(occurs("y", V("x60"), s));
  EXPECT_EQ(t.children()[0].hash(), t.children()[1].hash());
}

TEST(TermEvidence, EqualityAndHash) {
  Evidence a{C("f", {V("x")}), {{"x", L("a")}}};
  Evidence b{C("f", {V("x")}), {{"x", L("a")}}};
  Evidence c{C("f", {V("x")}), {}};
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_FALSE(a == c);
  EXPECT_NE(a.hash(), c.hash());
}

// Nodes are recycled per thread: terms made on one thread and freed on
// another, and more of them freed at once than a thread keeps, leave every
// later term whole.
TEST(TermNodes, FreedOnAnotherThreadAndInBulk) {
  auto make = [](int n) {
    std::vector<Term> out;
    for (int i = 0; i < n; ++i) out.push_back(C("f" + std::to_string(i % 13), {V("x"), L(std::to_string(i))}));
    return out;
  };
  std::vector<Term> made;
  std::thread([&] { made = make(50000); }).join();
  const std::vector<Term> here = make(50000);
  ASSERT_EQ(made, here);
  made.clear();  // the other thread's nodes, freed here
  std::vector<Term> again = make(50000);
  EXPECT_EQ(again, here);
  std::thread([moved = std::move(again)]() mutable { moved.clear(); }).join();
  std::vector<Term> last;
  std::thread([&] { last = make(1000); }).join();
  for (size_t i = 0; i < last.size(); ++i) {
    EXPECT_EQ(last[i], here[i]);
    EXPECT_EQ(last[i].to_string(), here[i].to_string());
  }
}

// A node keeps a few children in itself and more in a block of their own:
// both read, compare, print and free alike.
TEST(TermNodes, ChildrenInTheNodeAndBeyond) {
  for (int n = 0; n <= 6; ++n) {
    std::vector<Term> kids;
    std::string text = "f(";
    for (int i = 0; i < n; ++i) {
      kids.push_back(i % 2 ? V("x" + std::to_string(i)) : C("g", {L(std::to_string(i))}));
      text += (i ? ", " : "") + kids.back().to_string();
    }
    text += ")";
    const std::vector<Term> copy = kids;
    const Term t = C("f", kids);
    const Term u = C("f", copy);
    ASSERT_EQ(t.children().size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) EXPECT_TRUE(t.children()[i].same_node(copy[i]));
    EXPECT_EQ(t, u);
    EXPECT_EQ(t.hash(), u.hash());
    EXPECT_EQ(t.to_string(), text);
    EXPECT_EQ(t.vars().size(), static_cast<size_t>(n / 2));
    if (n > 0) {
      EXPECT_NE(t, C("f", std::vector<Term>(copy.begin(), copy.end() - 1)));
    }
  }
}

// Equality against the printed text (which names every node here) over
// random terms, built apart, sharing nodes, or differing in one place.
TEST(TermValue, EqualityAgreesWithTextOnRandomTerms) {
  std::mt19937 rng(11);
  std::function<Term(int)> make = [&](int depth) -> Term {
    const unsigned pick = rng() % (depth > 0 ? 5 : 3);
    if (pick == 0) return V(std::string(1, static_cast<char>('a' + rng() % 3)));
    if (pick == 1) return L(std::to_string(rng() % 3));
    if (pick == 2) return Top();
    std::vector<Term> kids;
    for (unsigned i = rng() % 4; i > 0; --i) kids.push_back(make(depth - 1));
    return C(pick == 3 ? "f" : "g", std::move(kids));
  };
  std::vector<Term> terms;
  for (int i = 0; i < 400; ++i) terms.push_back(make(static_cast<int>(rng() % 5)));
  for (int i = 0; i < 100; ++i) terms.push_back(C("f", {terms[rng() % terms.size()], terms[rng() % terms.size()]}));
  for (size_t i = 0; i < terms.size(); ++i)
    for (size_t j = i; j < terms.size(); j += 1 + rng() % 7) {
      const bool same_text = terms[i].to_string() == terms[j].to_string();
      ASSERT_EQ(terms[i] == terms[j], same_text) << terms[i].to_string() << " / " << terms[j].to_string();
      if (same_text) {
        ASSERT_EQ(terms[i].hash(), terms[j].hash());
      }
    }
}

TEST(TermDeep, ChainOfAHundredThousand) {
  constexpr int kDepth = 100000;
  auto chain = [&](Term base) {
    Term t = std::move(base);
    for (int i = 0; i < kDepth; ++i) t = C("s", {std::move(t)});
    return t;
  };
  Term a = chain(V("x"));
  Term b = chain(V("x"));
  Term copy = a;
  EXPECT_TRUE(copy.same_node(a));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_NE(a, chain(V("y")));
  std::string text = a.to_string();
  EXPECT_EQ(text.size(), size_t{kDepth} * 3 + 2);
  EXPECT_EQ(a.vars().size(), 1u);

  Substitution s;
  s.emplace("x", L("z"));
  Term applied = term::apply(a, s);
  EXPECT_FALSE(contains_var(applied));
  EXPECT_EQ(applied, chain(L("z")));
  EXPECT_EQ(a.freshen(0), chain(V("x%0")));

  Substitution u;
  EXPECT_TRUE(unify(a, chain(C("k")), u, true));
  EXPECT_EQ(u.at("x"), C("k"));
  Substitution o;
  EXPECT_FALSE(unify(V("x"), a, o, true));  // occurs check at depth
  Evidence e{a, {{"x", b}}};
  EXPECT_EQ(e, (Evidence{b, {{"x", a}}}));
}

}  // namespace
}  // namespace tavrel::typing::term
