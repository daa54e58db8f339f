// The reads of a watched text: another text goes alike exactly when every
// logged lookup, made with it in the logged context, finds the same term.
#include "semantics/text_reads.h"

#include <gtest/gtest.h>

#include <string>

#include "typing/pattern.h"

namespace tavrel::semantics {
namespace {

using typing::context::Context;
using typing::term::Term;

Term L(std::string_view t) { return Term::leaf(typing::pattern::Pattern::raw(t)); }

TEST(TextReads, LookupsAnswerAlike) {
  const Context ctx =
      Context().shadow("a", L("Int")).shadow("ab", L("Bool")).shadow("b", L("Int")).shadow("bc", L("Int"));
  struct Row {
    const char* logged;  // the text the log was made with
    bool starting;       // looked up as the start of a name too
    const char* other;
    bool alike;
  };
  const Row rows[] = {
      {"a", false, "b", true},    // both Int
      {"a", false, "ab", false},  // Int, Bool
      {"a", false, "c", false},   // Int, none
      {"c", false, "d", true},    // none, none
      {"a", true, "b", true},     // exact Int, least name Int
      {"x", true, "y", true},     // none and none
      {"x", true, "ab", false},   // none, then Bool as an exact name
      {"q", true, "b", false},    // no name begins with q; b is one
  };
  for (const Row& r : rows) {
    TextReads reads(3);
    const Term* exact = ctx.lookup(r.logged);
    reads.looked_up(ctx, false, exact);
    if (r.starting && !exact) reads.looked_up(ctx, true, ctx.lookup_starts_with(r.logged));
    EXPECT_EQ(reads.answered_alike(r.other), r.alike) << r.logged << " / " << r.other;
    EXPECT_TRUE(reads.answered_alike(r.logged));
  }
  // A context the log does not hold is not consulted: "ab" is unbound in
  // the smaller one.
  TextReads reads(0);
  reads.looked_up(Context().shadow("a", L("Int")), false, nullptr);
  EXPECT_TRUE(reads.answered_alike("ab"));
}

TEST(TextReads, OpaqueReadsCompareWithNothing) {
  const Context ctx = Context().shadow("a", L("Int"));
  TextReads reads(2);
  EXPECT_TRUE(reads.answered_alike("anything"));  // nothing read: the text decided nothing
  reads.make_opaque();
  EXPECT_FALSE(reads.answered_alike("a"));

  TextReads many(2);
  for (size_t i = 0; i < TextReads::kMaxReads; ++i) many.looked_up(ctx, false, ctx.lookup("a"));
  EXPECT_TRUE(many.answered_alike("a"));
  many.looked_up(ctx, false, ctx.lookup("a"));
  EXPECT_TRUE(many.opaque());
}

TEST(TextReads, WatchesTheSegmentAloneOrWithin) {
  const TextReads reads(4);
  using Lexeme = engine::parse::arena::Lexeme;
  EXPECT_TRUE(reads.watches(Lexeme{4, 5, 1, 0}));
  EXPECT_TRUE(reads.alone(Lexeme{4, 5, 1, 0}));
  EXPECT_TRUE(reads.watches(Lexeme{2, 5, 0, 0}));
  EXPECT_FALSE(reads.alone(Lexeme{2, 5, 0, 0}));
  EXPECT_FALSE(reads.watches(Lexeme{2, 4, 0, 0}));
  EXPECT_FALSE(reads.watches(Lexeme{5, 6, 0, 0}));
}

}  // namespace
}  // namespace tavrel::semantics
