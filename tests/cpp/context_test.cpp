// Contexts: byte-ordered lookups, shadowing as a value, transitions.
#include "typing/context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace tavrel::typing::context {
namespace {

using term::Term;
// Builds a leaf term from raw pattern text; lookups are compared against these values.
Term L(std::string_view t) { return Term::leaf(pattern::Pattern::raw(t)); }

// An empty context finds nothing, even for the empty name or the empty prefix. It equals, and
// hashes like, one built from no entries.
TEST(Context, EmptyFindsNothing) {
  Context c;
  EXPECT_EQ(c.lookup("x"), nullptr);
  EXPECT_EQ(c.lookup(""), nullptr);
  EXPECT_EQ(c.lookup_starts_with(""), nullptr);
  EXPECT_EQ(c.lookup_starts_with("a"), nullptr);
  EXPECT_EQ(c, Context::from({}));
  EXPECT_EQ(c.hash(), Context::from({}).hash());
}

// A prefix lookup returns the entry whose name comes first in byte order among those starting with
// the prefix. "fo" matches "fob" and "foo" and yields fob's 2, and "" yields bar's 3.
TEST(Context, PrefixLookupFollowsByteOrder) {
  Context c = Context().shadow("foo", L("1")).shadow("fob", L("2")).shadow("bar", L("3"));
  struct Case {
    std::string_view prefix;
    const char* want;  // null: none
  };
  for (const Case& k : std::vector<Case>{{"fo", "2"}, {"", "3"}, {"foox", nullptr}, {"foo", "1"}, {"c", nullptr},
                                         {"z", nullptr}}) {
    const Term* t = c.lookup_starts_with(k.prefix);
    if (!k.want) {
      EXPECT_EQ(t, nullptr) << k.prefix;
    } else {
      ASSERT_NE(t, nullptr) << k.prefix;
      EXPECT_EQ(*t, L(k.want)) << k.prefix;
    }
  }
  // A plain lookup is exact, so the prefix "fo" alone finds no entry.
  EXPECT_EQ(c.lookup("fo"), nullptr);
  ASSERT_NE(c.lookup("bar"), nullptr);
  // Bytes compare unsigned: "é" (0xC3 0xA9) sorts after "z".
  Context u = Context().shadow("é", L("e")).shadow("z", L("z"));
  // Entries come back in byte order, so "z" (0x7A) precedes "é" (0xC3 ...).
  EXPECT_EQ(u.entries().front().first, "z");
  EXPECT_EQ(u.size(), 2u);
  EXPECT_EQ(*u.lookup_starts_with(""), L("z"));
  // A prefix may end mid-character: the single byte 0xC3 matches "é".
  EXPECT_EQ(*u.lookup_starts_with("\xC3"), L("e"));
}

// `shadow` returns a new context and leaves `a` as it was. Shadowing an existing name replaces its
// entry, so `b` has one entry.
TEST(Context, ShadowIsAValue) {
  Context a = Context().shadow("x", L("int"));
  Context b = a.shadow("x", L("bool"));
  EXPECT_EQ(*a.lookup("x"), L("int"));
  EXPECT_EQ(*b.lookup("x"), L("bool"));
  EXPECT_EQ(b.size(), 1u);
  EXPECT_NE(a, b);
}

// Equality and hash depend only on the entries, not on the order they were added. Because of that,
// a context built in another order finds the same key in an unordered_map with ContextHash.
// `to_string` lists the names sorted.
TEST(Context, EqualityIgnoresInsertionOrder) {
  Context a = Context().shadow("x", L("1")).shadow("y", L("2"));
  Context b = Context().shadow("y", L("2")).shadow("x", L("1"));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  std::unordered_map<Context, int, ContextHash> ids{{a, 0}};
  EXPECT_EQ(ids.count(b), 1u);
  EXPECT_NE(a, a.shadow("z", L("3")));
  EXPECT_EQ(a.to_string(), "{x: 1, y: 2}");
}

// Applying a transition shadows its pairs in order, so the later pair for a name wins;
// `Context::from` does the same. Comparing transitions does depend on pair order: the swapped
// pairs make a different transition.
TEST(Context, TransitionLaterPairWins) {
  ContextTransition tr{{{"x", L("int")}, {"x", L("bool")}}};
  Context c = tr.apply_to(Context());
  EXPECT_EQ(c, Context().shadow("x", L("bool")));
  EXPECT_EQ(Context::from({{"x", L("int")}, {"x", L("bool")}}), c);
  ContextTransition same{{{"x", L("int")}, {"x", L("bool")}}};
  EXPECT_EQ(tr, same);
  EXPECT_EQ(tr.hash(), same.hash());
  ContextTransition other{{{"x", L("bool")}, {"x", L("int")}}};
  EXPECT_FALSE(tr == other);
}

TEST(Context, ManyNamesInAnyOrder) {
  constexpr int kNames = 20000;
  std::vector<int> order(kNames);
  // 7919 shares no factor with 20000 (2^5·5^4), so i·7919 mod 20000 visits every index once. The
  // largest product, 19999·7919, fits in an int.
  for (int i = 0; i < kNames; ++i) order[i] = (i * 7919) % kNames;  // a permutation
  Context up, mixed;
  for (int i = 0; i < kNames; ++i) up = up.shadow("v" + std::to_string(i), L(std::to_string(i)));
  for (int i : order) mixed = mixed.shadow("v" + std::to_string(i), L(std::to_string(i)));
  EXPECT_EQ(up.size(), size_t{kNames});
  EXPECT_EQ(up, mixed);
  EXPECT_EQ(up.hash(), mixed.hash());
  Context changed = mixed.shadow("v77", L("x"));
  EXPECT_NE(up, changed);
  EXPECT_NE(up.hash(), changed.hash());
  EXPECT_EQ(*mixed.lookup("v77"), L("77"));
  EXPECT_EQ(*changed.lookup("v77"), L("x"));
  EXPECT_EQ(*mixed.lookup_starts_with("v1999"), L("1999"));
  // Among the names starting with "v", "v0" is first in byte order. For "v1999" the name itself
  // sorts before "v19990".."v19999".
  EXPECT_EQ(*mixed.lookup_starts_with("v"), L("0"));
  EXPECT_EQ(mixed.lookup_starts_with("w"), nullptr);
  std::vector<Context::Entry> es = mixed.entries();
  EXPECT_TRUE(std::is_sorted(es.begin(), es.end(), [](const auto& a, const auto& b) { return a.first < b.first; }));
  // Equal contexts differing in one entry at either end.
  EXPECT_NE(up.shadow("a", L("1")), up.shadow("a", L("2")));
  EXPECT_NE(up.shadow("zz", L("1")), up.shadow("zz", L("2")));
  EXPECT_EQ(up.shadow("zz", L("1")), mixed.shadow("zz", L("1")));
}

}  // namespace
}  // namespace tavrel::typing::context
