// Regex operations checked against their plain definitions on large
// inputs: long concatenation chains for prefix classification, and trees
// that share their nodes for measuring and matching.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "regex/measure.h"
#include "regex/ops.h"
#include "regex/to_pattern.h"
#include "regex_test_util.h"

namespace tavrel::regex {
namespace {

using namespace testing_util;
using PK = ops::PrefixStatus::Kind;

// Long concatenation chains (nested either way) of small factors, some
// nullable: the shapes that prefix classification folds factor by factor.
class ChainGen {
 public:
  explicit ChainGen(uint32_t seed) : rng_(seed), small_(seed + 1) {}

  Regex make() {
    int n = pick(1, 12);
    Regex acc = factor();
    for (int i = 1; i < n; ++i) {
      acc = pick(0, 3) == 0 ? Regex::cat(factor(), std::move(acc)) : Regex::cat(std::move(acc), factor());
    }
    if (pick(0, 4) == 0) acc = Regex::or_(std::move(acc), factor());
    if (pick(0, 6) == 0) acc = Regex::star(std::move(acc));
    return acc;
  }

  std::string text(int max_len) { return small_.text(max_len); }

 private:
  Regex factor() {
    switch (pick(0, 5)) {
      case 0: return small_.make(2);
      case 1: return Regex::star(C(letter()));
      case 2: return Regex::or_(Eps(), C(letter()));
      default: return C(letter());
    }
  }
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  char32_t letter() { return U'a' + pick(0, 2); }
  std::mt19937 rng_;
  RandomRegex small_;
};

PK reference_kind(const Regex& d) {
  if (ops::is_empty(d)) return PK::NoMatch;
  if (d.is(Kind::Epsilon)) return PK::Complete;
  return ops::is_nullable(d) ? PK::Extensible : PK::Prefix;
}

TEST(RegexReference, PrefixMatchFollowsTheDefinitionOnLongChains) {
  ChainGen gen(2024);
  for (int i = 0; i < 20000; ++i) {
    Regex r = gen.make();
    std::string text = gen.text(8);
    Regex d = ops::simplify(ops::derivative(r, text));
    ops::PrefixStatus got = ops::prefix_match(r, text);
    PK want = reference_kind(d);
    ASSERT_EQ(got.kind, want) << r.to_string() << " / " << text;
    if (want == PK::Extensible || want == PK::Prefix) {
      ASSERT_EQ(got.rest, d) << r.to_string() << " / " << text;
    }
    ASSERT_EQ(ops::matches(r, text), ops::is_nullable(ops::derivative(r, text))) << r.to_string() << " / " << text;
  }
}

// A tree of 2^k copies of Char(z) in k + 1 shared nodes.
Regex doubled(int k) {
  Regex h = C('z');
  for (int i = 0; i < k; ++i) h = Regex::cat(h, h);
  return h;
}

// The same tree with every node its own: no node is held twice.
Regex unshared(const Regex& r) {
  switch (r.kind()) {
    case Kind::Char: return C(r.ch());
    case Kind::Range: return R(r.lo(), r.hi());
    case Kind::Concat: return Cat(unshared(r.left()), unshared(r.right()));
    case Kind::Union: return Or(unshared(r.left()), unshared(r.right()));
    case Kind::Star: return S(unshared(r.child()));
    default: return r;
  }
}

TEST(RegexReference, MeasuresCountTheTreeThroughSharedNodes) {
  RandomRegex gen(99);
  for (int i = 0; i < 3000; ++i) {
    Regex r = gen.make(i % 7);
    if (i % 5 == 0) r = Regex::or_(r, Regex::star(r));  // shared at the root
    ASSERT_EQ(measure::tree_nodes(r), r.tree_size()) << r.to_string();
    ASSERT_EQ(measure::pattern_bytes(r), ops::to_pattern(r).size()) << r.to_string();
    // A shared node's text is copied where it recurs: the same text as
    // writing every occurrence.
    ASSERT_EQ(ops::to_pattern(r), ops::to_pattern(unshared(r))) << r.to_string();
  }
  for (Regex special : {C('.'), C('\\'), C(U'λ'), R('x', 'x'), R('(', U'λ'), E(), S(C('*')), S(Lit("ab"))}) {
    EXPECT_EQ(measure::pattern_bytes(special), ops::to_pattern(special).size()) << special.to_string();
  }
  EXPECT_EQ(measure::tree_nodes(doubled(40)), (uint64_t{1} << 41) - 1);
  EXPECT_EQ(measure::tree_nodes(doubled(70)), UINT64_MAX);
}

// Every node reached from r, by identity, without the shared Empty and
// Epsilon: a plain walk that remembers each node it enters.
std::unordered_set<const void*> reached(const Regex& r) {
  std::unordered_set<const void*> out;
  std::vector<const Regex*> stack{&r};
  while (!stack.empty()) {
    const Regex* n = stack.back();
    stack.pop_back();
    if (n->is(Kind::Empty) || n->is(Kind::Epsilon) || !out.insert(n->node_id()).second) continue;
    if (n->is(Kind::Concat) || n->is(Kind::Union)) stack.push_back(&n->right());
    if (n->is(Kind::Concat) || n->is(Kind::Union) || n->is(Kind::Star)) stack.push_back(&n->left());
  }
  return out;
}

// A derivative shares most of its operand; only the nodes it adds count.
TEST(RegexReference, NodesBeyondTheOperandAreTheOnesItDoesNotHold) {
  RandomRegex gen(7);
  for (int i = 0; i < 3000; ++i) {
    Regex r = gen.make(i % 8);
    if (i % 3 == 0) r = Regex::cat(r, Regex::star(r));
    Regex d = ops::derivative(r, gen.text(4));
    const auto old = reached(r), now = reached(d);
    uint64_t added = 0;
    for (const void* n : now) added += old.count(n) == 0;
    const measure::Beyond b = measure::nodes_beyond(d, r, UINT64_MAX);
    ASSERT_EQ(b.nodes, added) << r.to_string();
    ASSERT_EQ(b.origin_nodes, old.size()) << r.to_string();
    ASSERT_EQ(measure::nodes_beyond(d, r, 2).nodes, std::min<uint64_t>(added, 3)) << r.to_string();
    ASSERT_EQ(measure::nodes_beyond(r, r, UINT64_MAX).nodes, 0u);
  }
}

// Matching a value whose tree outgrows any pattern gives the same answers
// as matching the small expression with the same language.
TEST(RegexReference, MatchingTreesBeyondAnyPatternAgrees) {
  const Regex never = Regex::cat(E(), doubled(26));  // empty language, 2^27 nodes
  RandomRegex gen(31);
  for (int i = 0; i < 2000; ++i) {
    Regex small = gen.make(i % 6);
    Regex big = i % 2 ? Regex::or_(small, never) : Regex::or_(never, small);
    for (int j = 0; j < 3; ++j) {
      std::string text = gen.text(6);
      ASSERT_EQ(ops::matches(big, text), ops::matches(small, text)) << small.to_string() << " / " << text;
      ASSERT_EQ(ops::match_len(big, text), ops::match_len(small, text)) << small.to_string() << " / " << text;
    }
  }
}

// The printed text is sized on the shared nodes before it is written: at
// the bound it is written, one byte past it is refused with its size.
TEST(RegexReference, PrintingStopsAtItsBound) {
  static_assert(ops::kMaxPatternBytes == uint64_t{1} << 27);
  const std::string at = ops::to_pattern(doubled(27));
  EXPECT_EQ(at.size(), ops::kMaxPatternBytes);
  EXPECT_EQ(at.find_first_not_of('z'), std::string::npos);
  try {
    ops::to_pattern(Regex::cat(doubled(27), C('.')));  // "\." is two bytes
    FAIL() << "expected PatternTooLong";
  } catch (const ops::PatternTooLong& e) {
    EXPECT_STREQ(e.what(), "pattern text too large: 134217730 bytes, more than 134217728");
  }
  EXPECT_THROW(ops::to_pattern(doubled(40)), ops::PatternTooLong);
  EXPECT_THROW(ops::to_pattern(doubled(70)), ops::PatternTooLong);  // the size saturates
}

}  // namespace
}  // namespace tavrel::regex
