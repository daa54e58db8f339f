// The ledger: truncating an interner back to an earlier size, and giving
// the fresh-name counters back only when nothing else drew since the mark.
#include "semantics/ledger.h"

#include <gtest/gtest.h>

#include <string>

#include "semantics/runtime.h"
#include "typing/domain.h"

namespace tavrel::semantics::runtime {
namespace {

using typing::context::Context;
using typing::context::ContextTransition;
using typing::term::Evidence;
using typing::term::Term;
namespace domain = typing::domain;

Context ctx_of(const std::string& name) { return Context().shadow(name, Term::var("t")); }

TEST(Ledger, TruncateDropsOnlyTheNewestEntries) {
  ContextInterner store;
  for (int i = 0; i < 5; ++i) store.intern(ctx_of("old" + std::to_string(i)));
  ASSERT_EQ(store.size(), 5u);
  // New values, and old ones interned again (found, not added).
  for (int i = 0; i < 50; ++i) store.intern(ctx_of("new" + std::to_string(i)));
  EXPECT_EQ(store.intern(ctx_of("old3")), 3u);
  store.truncate(5);
  EXPECT_EQ(store.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(store.find(ctx_of("old" + std::to_string(i))), size_t(i));
  EXPECT_FALSE(store.find(ctx_of("new0")));
  EXPECT_EQ(store.at(5), nullptr);
  // The dropped ids are handed out again, in the same order.
  EXPECT_EQ(store.intern(ctx_of("new7")), 5u);
  EXPECT_EQ(store.intern(ctx_of("old0")), 0u);
  store.truncate(9);  // past the end: nothing to drop
  EXPECT_EQ(store.size(), 6u);
}

TEST(Ledger, RestoreReturnsStoresAndCountersToTheMark) {
  TypingRuntime rt{engine::grammar::SPG()};
  rt.intern_context(ctx_of("kept"));
  const size_t ev = rt.evidence->size(), cx = rt.contexts->size(), tr = rt.transitions->size();
  LedgerScope cp(rt);
  for (int round = 0; round < 3; ++round) {
    const uint64_t rid = domain::rid::NEXT.load(), inst = domain::instantiate::NEXT.load();
    TypingRuntime clone = rt;  // a clone shares the stores and the ledger the scope marked
    for (int i = 0; i < 20; ++i) {
      clone.intern_evidence(Evidence{Term::var("a#" + std::to_string(clone.ledger->draw_rule_instance())), {}});
      clone.intern_context(ctx_of("c" + std::to_string(clone.ledger->draw_instantiation())));
      clone.intern_effect(ContextTransition{{{"x", Term::var(std::to_string(i))}}});
    }
    cp.restore();
    EXPECT_EQ(rt.evidence->size(), ev);
    EXPECT_EQ(rt.contexts->size(), cx);
    EXPECT_EQ(rt.transitions->size(), tr);
    EXPECT_EQ(domain::rid::NEXT.load(), rid);
    EXPECT_EQ(domain::instantiate::NEXT.load(), inst);
  }
  EXPECT_EQ(rt.contexts->find(ctx_of("kept")), size_t(1));
}

// A draw made by something else after the mark (another runtime's ledger,
// another thread) keeps the counter where it is, so no name is handed out
// twice; the stores are restored all the same.
TEST(Ledger, CountersStayWhenSomethingElseDrew) {
  TypingRuntime rt{engine::grammar::SPG()};
  TypingRuntime other{engine::grammar::SPG()};
  LedgerScope cp(rt);
  (void)rt.ledger->draw_rule_instance();
  (void)rt.ledger->draw_instantiation();
  const uint64_t theirs = other.ledger->draw_rule_instance();
  const uint64_t rid = domain::rid::NEXT.load(), inst_before = domain::instantiate::NEXT.load();
  cp.restore();
  EXPECT_EQ(domain::rid::NEXT.load(), rid);
  EXPECT_GT(domain::rid::NEXT.load(), theirs);
  // The other counter saw only this ledger's draw and goes back.
  EXPECT_EQ(domain::instantiate::NEXT.load(), inst_before - domain::instantiate::kStep);
}

// Draws made before the mark are not given back; replayed draws (a
// remembered verdict standing for a run) are given back like real ones.
TEST(Ledger, DrawsBeforeTheMarkStay) {
  TypingRuntime rt{engine::grammar::SPG()};
  (void)rt.ledger->draw_rule_instance();
  const uint64_t rid = domain::rid::NEXT.load();
  {
    LedgerScope cp(rt);
    (void)rt.ledger->draw_rule_instance();
    rt.ledger->replay_rule_instances(3);
    EXPECT_EQ(domain::rid::NEXT.load(), rid + 4);
  }  // the destructor restores
  EXPECT_EQ(domain::rid::NEXT.load(), rid);
}

// A scope inside another: restoring the inner one, then the outer one,
// brings both stores and counters back to the outer mark.
TEST(Ledger, NestedCheckpoints) {
  TypingRuntime rt{engine::grammar::SPG()};
  const uint64_t rid = domain::rid::NEXT.load();
  const size_t ev = rt.evidence->size();
  LedgerScope outer(rt);
  rt.intern_evidence(Evidence{Term::var("p#" + std::to_string(rt.ledger->draw_rule_instance())), {}});
  const uint64_t mid = domain::rid::NEXT.load();
  {
    LedgerScope inner(rt);
    for (int i = 0; i < 3; ++i)
      rt.intern_evidence(Evidence{Term::var("c#" + std::to_string(rt.ledger->draw_rule_instance())), {}});
    inner.restore();
    EXPECT_EQ(domain::rid::NEXT.load(), mid);
    EXPECT_EQ(rt.evidence->size(), ev + 1);
    (void)rt.ledger->draw_rule_instance();
  }
  EXPECT_EQ(domain::rid::NEXT.load(), mid);
  outer.restore();
  EXPECT_EQ(domain::rid::NEXT.load(), rid);
  EXPECT_EQ(rt.evidence->size(), ev);
}

}  // namespace
}  // namespace tavrel::semantics::runtime
