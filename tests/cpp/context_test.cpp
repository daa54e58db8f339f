// Contexts: byte-ordered lookups, shadowing as a value, transitions.
#include "typing/context.h"

#include <gtest/gtest.h>

#include <unordered_map>

namespace tavrel::typing::context {
namespace {

using term::Term;
Term L(std::string_view t) { return Term::leaf(pattern::Pattern::raw(t)); }

TEST(Context, EmptyFindsNothing) {
  Context c;
  EXPECT_EQ(c.lookup("x"), nullptr);
  EXPECT_EQ(c.lookup(""), nullptr);
  EXPECT_EQ(c.lookup_starts_with(""), nullptr);
  EXPECT_EQ(c.lookup_starts_with("a"), nullptr);
  EXPECT_EQ(c, Context::from({}));
  EXPECT_EQ(c.hash(), Context::from({}).hash());
}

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
  EXPECT_EQ(c.lookup("fo"), nullptr);
  ASSERT_NE(c.lookup("bar"), nullptr);
  // Bytes compare unsigned: "é" (0xC3 0xA9) sorts after "z".
  Context u = Context().shadow("é", L("e")).shadow("z", L("z"));
  EXPECT_EQ(u.entries().front().first, "z");
  EXPECT_EQ(*u.lookup_starts_with(""), L("z"));
  EXPECT_EQ(*u.lookup_starts_with("\xC3"), L("e"));
}

TEST(Context, ShadowIsAValue) {
  Context a = Context().shadow("x", L("int"));
  Context b = a.shadow("x", L("bool"));
  EXPECT_EQ(*a.lookup("x"), L("int"));
  EXPECT_EQ(*b.lookup("x"), L("bool"));
  EXPECT_EQ(b.size(), 1u);
  EXPECT_NE(a, b);
}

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

}  // namespace
}  // namespace tavrel::typing::context
