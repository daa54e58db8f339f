// The instruction semantics: every row of the instruction table in the
// finishing and the prediction run, the operand operations, exports and
// the process-wide counters. Programs, obligations, lexemes, evidence and
// contexts are made by hand.
#include "typing/domain.h"

#include <gtest/gtest.h>

#include "semantics/runtime.h"

namespace tavrel::typing::domain {
namespace {

// Read before any test runs (the counters are constant-initialized).
const uint64_t kFirstRid = rid::NEXT.load();
// DomainCounters checks these: rule-instance ids start at 1 and instantiation blocks at 0.
const uint64_t kFirstInstantiation = instantiate::NEXT.load();

using context::Context;
using engine::error::TransitionError;
using engine::error::UnresolvedKind;
using engine::parse::arena::Lexeme;
using engine::parse::arena::NodeStatus;
using ir::Instr;
using ir::Program;
using normalize::Normalizer;
using normalize::RewriteRule;
using semantics::obligation::Obligation;
using semantics::runtime::TypingRuntime;
using term::Evidence;
using term::Term;
using types::TyExpr;
using Kind = Verdict::Kind;

// V, L and C build a variable, a leaf from raw pattern text, and a constructor with optional
// children. Expected terms are written with them.
Term V(std::string n) { return Term::var(std::move(n)); }
Term L(std::string_view t) { return Term::leaf(pattern::Pattern::raw(t)); }
Term C(std::string l, std::vector<Term> k = {}) { return Term::con(std::move(l), std::move(k)); }

// The first two fields select a half-open range of rt.segments ({1, 2} is the "foo" segment). A 1
// in the third field marks a token that may still grow.
constexpr Lexeme kFoo{1, 2, 0, 1};     // "foo", complete
constexpr Lexeme kFo{2, 3, 0, 1};      // "fo", complete
constexpr Lexeme kFoExt{2, 3, 1, 1};   // "fo", may grow
constexpr Lexeme kEmpty{0, 0, 0, 1};   // the empty text
constexpr Lexeme kEmptyExt{0, 0, 1, 1};
constexpr Lexeme kPast{3, 9, 0, 1};    // reaches past the segments
constexpr Lexeme kBar{3, 4, 0, 1};     // "bar"
constexpr Lexeme kZz{4, 5, 1, 1};      // "zz", may grow

// One runtime with an empty grammar per test. SetUp interns three evidences and a context, and the
// tests pass their ids as obligation evidence. Evidence id 0 acts as top evidence and matches
// anything; an id such as 99 was never interned.
struct Domain : ::testing::Test {
  TypingRuntime rt{engine::grammar::SPG()};
  size_t ev_int = 0, ev_bool = 0, ev_fa = 0;
  size_t ctx = 0;  // {bar: bool, foo: int}

  void SetUp() override {
    // Each segment carries its text, its start and end offsets in the input, and a last field
    // equal to its position in this list.
    rt.segments = {{"let", 0, 3, 0}, {"foo", 4, 7, 1}, {"fo", 8, 10, 2}, {"bar", 11, 14, 3}, {"zz", 15, 17, 4}};
    ev_int = rt.intern_evidence(Evidence{L("int"), {}});
    ev_bool = rt.intern_evidence(Evidence{L("bool"), {}});
    ev_fa = rt.intern_evidence(Evidence{C("f", {L("a")}), {}});
    ctx = rt.intern_context(Context().shadow("foo", L("int")).shadow("bar", L("bool")));
  }
  // Replaces the normalizer. Once any rule is installed, a unification failure is final only when
  // both sides are ground.
  void with_rules(std::vector<RewriteRule> rules) {
    rt.normalizer = std::make_shared<const Normalizer>(Normalizer{std::move(rules)});
  }
  // A rule that never fires, so the theory counts as non-free.
  void with_idle_rule() { with_rules({RewriteRule{L("never"), L("seen")}}); }

  // An obligation with no lexeme is a pending child. One with a lexeme but no evidence is an
  // untyped terminal.
  static Obligation ob(std::string name, std::optional<Lexeme> lex, std::optional<size_t> ev = std::nullopt) {
    return Obligation{ev, std::move(name), {{}}, lex};
  }
  // The evidence of the bound children stands for the item's node children.
  static std::vector<size_t> children_of(const std::vector<Obligation>& obl) {
    std::vector<size_t> out;
    for (const Obligation& o : obl)
      if (o.evidence) out.push_back(*o.evidence);
    return out;
  }
  // Wraps the instructions in a program named "r" with no settings table. The node status defaults
  // to Complete and the context to the fixture's `ctx`; an id that was never interned, such as
  // 12345, is rejected.
  Verdict run(std::vector<Instr> instrs, std::vector<Obligation> obl, NodeStatus st = NodeStatus::Complete,
              std::optional<size_t> context = std::nullopt) {
    Program p{"r", std::move(instrs), {}};
    const std::vector<size_t> eqs = children_of(obl);
    return TypingDomain::finish(p, rt, Obligations(std::move(obl)), eqs, context.value_or(ctx), st);
  }
};

// The ok-emitting tail of a program.
std::vector<Instr> then_ok(std::vector<Instr> head, size_t reg = 90) {
  // Register 90 stays clear of the low registers the tests load. Because of that, the verdict
  // depends only on the instructions before the tail.
  head.push_back(ir::Load{TyExpr::raw("ok"), reg});
  head.push_back(ir::Emit{reg});
  return head;
}

TEST_F(Domain, Ascribe) {
  // Missing children reject only a Complete node. An untyped terminal rejects unless it may grow.
  // Unknown evidence rejects. An empty register leaves the verdict open, and top evidence matches
  // any type.
  auto prog = [](TyExpr ty) { return then_ok({ir::Load{std::move(ty), 0}, ir::Ascribe{"e", 0}}); };
  struct Case {
    const char* what;
    TyExpr ty;
    std::optional<Obligation> e;
    NodeStatus st;
    Kind want;
  };
  std::vector<Case> cases = {
      {"missing, complete", TyExpr::raw("int"), std::nullopt, NodeStatus::Complete, Kind::Rejected},
      {"missing, partial", TyExpr::raw("int"), std::nullopt, NodeStatus::Partial, Kind::Undetermined},
      {"missing, extensible", TyExpr::raw("int"), std::nullopt, NodeStatus::Extensible, Kind::Undetermined},
      {"pending", TyExpr::raw("int"), ob("e", std::nullopt), NodeStatus::Complete, Kind::Undetermined},
      {"terminal", TyExpr::raw("int"), ob("e", kFoo), NodeStatus::Complete, Kind::Rejected},
      {"terminal, growing", TyExpr::raw("int"), ob("e", kFoExt), NodeStatus::Complete, Kind::Undetermined},
      {"unknown evidence", TyExpr::raw("int"), ob("e", kFoo, 99), NodeStatus::Complete, Kind::Rejected},
      {"empty register", TyExpr::ref("nobody"), ob("e", kFoo, ev_int), NodeStatus::Complete, Kind::Undetermined},
      {"match", TyExpr::raw("int"), ob("e", kFoo, ev_int), NodeStatus::Complete, Kind::Determined},
      {"top evidence", TyExpr::raw("int"), ob("e", kFoo, 0), NodeStatus::Complete, Kind::Determined},
      {"mismatch", TyExpr::raw("int"), ob("e", kFoo, ev_bool), NodeStatus::Complete, Kind::Rejected},
      {"mismatch, growing", TyExpr::raw("int"), ob("e", kFoExt, ev_bool), NodeStatus::Complete, Kind::Undetermined},
  };
  for (const Case& c : cases) {
    std::vector<Obligation> obl;
    if (c.e) obl.push_back(*c.e);
    EXPECT_EQ(run(prog(c.ty), obl, c.st).kind, c.want) << c.what;
  }
  // With rewrite rules a mismatch is final only when both sides are ground.
  with_idle_rule();
  // Under rules, f(?x) against bool is not ground and stays undetermined, while int against bool
  // is ground and rejects.
  EXPECT_EQ(run(prog(TyExpr::app("f", {TyExpr::var("x")})), {ob("e", kFoo, ev_bool)}).kind, Kind::Undetermined);
  EXPECT_EQ(run(prog(TyExpr::raw("int")), {ob("e", kFoo, ev_bool)}).kind, Kind::Rejected);
  // Unification is modulo the rules: f(a) ⇝ int.
  with_rules({RewriteRule{C("f", {L("a")}), L("int")}});
  // The rule rewrites the evidence f(a) to int, so it matches the ascribed int.
  EXPECT_EQ(run(prog(TyExpr::raw("int")), {ob("e", kFoo, ev_fa)}).kind, Kind::Determined);
}

TEST_F(Domain, AscribeBindsThroughTheSubstitution) {
  // Ascribe unifies ?t with the evidence int. The later load of ?t then reads int through the
  // substitution.
  Verdict v = run({ir::Load{TyExpr::var("t"), 0}, ir::Ascribe{"e", 0}, ir::Load{TyExpr::var("t"), 1}, ir::Emit{1}},
                  {ob("e", kFoo, ev_int)});
  ASSERT_EQ(v.kind, Kind::Determined);
  EXPECT_EQ(v.evidence.ty, L("int"));
  EXPECT_TRUE(v.evidence.eqs.empty());  // the run's own variables are not exported
}

TEST_F(Domain, Equate) {
  auto prog = [](TyExpr a, TyExpr b) { return then_ok({ir::Load{std::move(a), 0}, ir::Load{std::move(b), 1}, ir::Equate{0, 1}}); };
  struct Case {
    const char* what;
    TyExpr a, b;
    bool rules;
    Kind want;
  };
  // ref("t") names an obligation with evidence 0; top evidence resolves to no value, so the
  // equation waits.
  std::vector<Case> cases = {
      {"left empty", TyExpr::ref("nobody"), TyExpr::raw("int"), false, Kind::Undetermined},
      {"right empty", TyExpr::raw("int"), TyExpr::ref("nobody"), false, Kind::Undetermined},
      {"top evidence reads as none", TyExpr::ref("t"), TyExpr::raw("int"), false, Kind::Undetermined},
      {"equal", TyExpr::raw("int"), TyExpr::raw("int"), false, Kind::Determined},
      {"variable", TyExpr::var("a"), TyExpr::raw("int"), false, Kind::Determined},
      {"clash", TyExpr::raw("int"), TyExpr::raw("bool"), false, Kind::Rejected},
      {"clash with var", TyExpr::app("f", {TyExpr::var("a")}), TyExpr::raw("c"), false, Kind::Rejected},
      {"rules, ground clash", TyExpr::raw("int"), TyExpr::raw("bool"), true, Kind::Rejected},
      {"rules, var clash", TyExpr::app("f", {TyExpr::var("a")}), TyExpr::raw("c"), true, Kind::Undetermined},
  };
  for (const Case& c : cases) {
    // The normalizer is set on every iteration because with_idle_rule would otherwise carry over
    // into later cases.
    if (c.rules) with_idle_rule();
    else rt.normalizer = std::make_shared<const Normalizer>();
    EXPECT_EQ(run(prog(c.a, c.b), {ob("t", kFoo, 0)}).kind, c.want) << c.what;
  }
}

TEST_F(Domain, FailedPremiseLeavesTheSubstitution) {
  with_idle_rule();
  // f(?a, ?a) = f(bool, int) binds a to bool, then fails: undone.
  Verdict v = run({ir::Load{TyExpr::app("f", {TyExpr::var("a"), TyExpr::var("a")}), 0},
                   ir::Load{TyExpr::app("f", {TyExpr::raw("bool"), TyExpr::raw("int")}), 1}, ir::Equate{0, 1},
                   ir::Load{TyExpr::var("a"), 2}, ir::Load{TyExpr::raw("int"), 3}, ir::Equate{2, 3},
                   ir::Load{TyExpr::var("a"), 4}, ir::Emit{4}},
                  {});
  EXPECT_EQ(v.kind, Kind::Undetermined);
  EXPECT_EQ(v.evidence.ty, L("int"));
}

TEST_F(Domain, Member) {
  struct Case {
    const char* what;
    std::optional<Obligation> x;
    Kind want;
  };
  // Member checks the token's text as a name of the context. "foo" is bound. A complete "fo" names
  // nothing. A growing "fo" may still become "foo". A growing "zz" is rejected even though it may
  // grow, since no name starts with it. An empty or missing text waits.
  std::vector<Case> cases = {
      {"missing", std::nullopt, Kind::Undetermined},
      {"pending", ob("x", std::nullopt), Kind::Undetermined},
      {"no text", ob("x", kPast), Kind::Undetermined},
      {"empty text", ob("x", kEmpty), Kind::Undetermined},
      {"empty growing text", ob("x", kEmptyExt), Kind::Undetermined},
      {"bound", ob("x", kFoo), Kind::Determined},
      {"prefix, complete", ob("x", kFo), Kind::Rejected},
      // A token that may still grow into a name decides nothing yet.
      {"prefix, growing", ob("x", kFoExt), Kind::Undetermined},
      {"unbound, growing", ob("x", kZz), Kind::Rejected},
  };
  for (const Case& c : cases) {
    std::vector<Obligation> obl;
    if (c.x) obl.push_back(*c.x);
    EXPECT_EQ(run(then_ok({ir::Member{"x"}}), obl, NodeStatus::Partial).kind, c.want) << c.what;
  }
}

// A finishing run looks a token up exactly: one that may still grow and
// only begins a name finds nothing yet, and the verdict waits; a name it
// already is decides.
TEST_F(Domain, LookupOfAGrowingToken) {
  // `ctx("g")` loads the type of g's token text in the context.
  const std::vector<Instr> prog = {ir::Load{TyExpr::ctx("g"), 0}, ir::Emit{0}};
  Verdict partial = run(prog, {ob("g", kFoExt)}, NodeStatus::Extensible);
  EXPECT_EQ(partial.kind, Kind::Undetermined);
  EXPECT_TRUE(partial.evidence.ty.is_top());
  // The token may grow, but "foo" is already a name, so the lookup decides.
  Verdict whole = run(prog, {ob("g", Lexeme{1, 2, 1, 1})}, NodeStatus::Extensible);  // "foo", may grow
  EXPECT_EQ(whole.kind, Kind::Determined);
  EXPECT_EQ(whole.evidence.ty, L("int"));
}

TEST_F(Domain, ScopesAndExtend) {
  // Inside the scope "let" is bound; after PopScope it is not.
  std::vector<Obligation> obl = {ob("x", Lexeme{0, 1, 0, 1}), ob("y", Lexeme{0, 1, 0, 1})};
  // Both lexemes cover segment 0, "let". Extend binds let:int inside the scope, so Member y
  // succeeds there, and after PopScope the binding is gone.
  std::vector<Instr> inside = {ir::PushScope{}, ir::Load{TyExpr::raw("int"), 0}, ir::Extend{"x", 0},
                               ir::Member{"y"}, ir::PopScope{}};
  EXPECT_EQ(run(then_ok(inside), obl).kind, Kind::Determined);
  std::vector<Instr> after = inside;
  after.push_back(ir::Member{"y"});
  EXPECT_EQ(run(then_ok(after), obl).kind, Kind::Rejected);
  // PopScope on the last context changes nothing.
  EXPECT_EQ(run(then_ok({ir::PopScope{}, ir::PopScope{}, ir::Member{"y"}}), {ob("y", kFoo)}).kind,
            Kind::Determined);
  // Unresolved extensions are undetermined.
  EXPECT_EQ(run(then_ok({ir::Load{TyExpr::raw("int"), 0}, ir::Extend{"x", 0}}), {ob("x", std::nullopt)}).kind,
            Kind::Undetermined);
  EXPECT_EQ(run(then_ok({ir::Load{TyExpr::raw("int"), 0}, ir::Extend{"x", 0}}), {ob("x", kPast)}).kind,
            Kind::Undetermined);
  EXPECT_EQ(run(then_ok({ir::Load{TyExpr::ref("no"), 0}, ir::Extend{"x", 0}}), {ob("x", kFoo)}).kind,
            Kind::Undetermined);
  // The extension is visible to a later Γ(x) lookup.
  Verdict v = run({ir::Load{TyExpr::raw("unit"), 0}, ir::Extend{"x", 0}, ir::Load{TyExpr::ctx("x"), 1}, ir::Emit{1}},
                  {ob("x", Lexeme{0, 1, 0, 1})});
  EXPECT_EQ(v.evidence.ty, L("unit"));
}

TEST_F(Domain, EmitAndEffect) {
  // A later Emit replaces an earlier one; an empty Emit leaves no type.
  Verdict two = run({ir::Load{TyExpr::raw("a"), 0}, ir::Load{TyExpr::raw("b"), 1}, ir::Emit{0}, ir::Emit{1}}, {});
  EXPECT_EQ(two.kind, Kind::Determined);
  EXPECT_EQ(two.evidence.ty, L("b"));
  Verdict none = run({ir::Load{TyExpr::raw("a"), 0}, ir::Emit{0}, ir::Emit{7}}, {});
  EXPECT_EQ(none.kind, Kind::Undetermined);
  EXPECT_TRUE(none.evidence.ty.is_top());
  EXPECT_EQ(run({}, {}).kind, Kind::Undetermined);

  // Effect keys: the token text when there is one, else the binding name.
  Verdict v = run(then_ok({ir::Load{TyExpr::var("t"), 0}, ir::Load{TyExpr::raw("int"), 1}, ir::Equate{0, 1},
                           ir::Effect{"x", 0}, ir::Effect{"y", 1}, ir::Effect{"z", 1}, ir::Effect{"w", 42}}),
                  {ob("x", kFoo), ob("y", std::nullopt), ob("z", kPast)});
  ASSERT_EQ(v.kind, Kind::Determined);
  using Effects = std::vector<std::pair<std::string, Term>>;
  EXPECT_EQ(v.effects, (Effects{{"foo", L("int")}, {"y", L("int")}, {"z", L("int")}}));
  // Undetermined verdicts drop their effects.
  Verdict u = run(then_ok({ir::Load{TyExpr::raw("int"), 1}, ir::Effect{"x", 1}, ir::Member{"q"}}), {ob("x", kFoo)});
  EXPECT_EQ(u.kind, Kind::Undetermined);
  EXPECT_TRUE(u.effects.empty());
}

TEST_F(Domain, ChildEquationsAndExports) {
  // Rule-instance ids start at 1, so b#0 is never this run's own variable.
  size_t child_a = rt.intern_evidence(Evidence{L("x"), {{"q%5", L("int")}, {"b#0", C("f", {V("q%5")})}}});
  size_t child_b = rt.intern_evidence(Evidence{L("x"), {{"q%5", L("bool")}}});
  Verdict v = run({ir::Load{TyExpr::var("own"), 0}, ir::Load{TyExpr::raw("u"), 1}, ir::Equate{0, 1},
                   ir::Load{TyExpr::var("own"), 2}, ir::Emit{2}},
                  {ob("a", kFoo, child_a)});
  ASSERT_EQ(v.kind, Kind::Determined);
  using Eqs = std::vector<std::pair<std::string, Term>>;
  EXPECT_EQ(v.evidence.eqs, (Eqs{{"b#0", C("f", {L("int")})}, {"q%5", L("int")}}));
  EXPECT_EQ(v.evidence.ty, L("u"));
  // Conflicting child equations: reject without rules, undetermined with.
  std::vector<Obligation> both = {ob("a", kFoo, child_a), ob("b", kBar, child_b), ob("c", kBar, 77)};
  EXPECT_EQ(run(then_ok({}), both).kind, Kind::Rejected);
  with_idle_rule();
  EXPECT_EQ(run(then_ok({}), both).kind, Kind::Undetermined);

  // With no children, `merge_eqs` succeeds. With the conflict under rules it reports
  // FailedUnderRules and keeps the first child's binding.
  term::Substitution s;
  EXPECT_EQ(TypingDomain::merge_eqs(*rt.normalizer, *rt.evidence, {}, s), MergeOutcome::Merged);
  EXPECT_EQ(TypingDomain::merge_eqs(*rt.normalizer, *rt.evidence, children_of(both), s),
            MergeOutcome::FailedUnderRules);
  EXPECT_EQ(s.at("q%5"), L("int"));  // kept from the first child
}

TEST_F(Domain, UnknownContextRejectsWithoutDrawing) {
  // Neither `finish` nor `predict` draws a rule-instance id for an unknown context, so rid::NEXT
  // stays put.
  uint64_t before = rid::NEXT.load();
  EXPECT_EQ(run(then_ok({}), {}, NodeStatus::Complete, 12345).kind, Kind::Rejected);
  EXPECT_EQ(rid::NEXT.load(), before);
  // The third field maps a binding to a half-open range of instruction indices that builds its
  // setting; {0, 0} is an empty range.
  Program p{"r", {}, {{"e", {0, 0}}}};
  auto r = TypingDomain::predict(p, rt, Obligations(), {}, 12345, "e", 1);
  ASSERT_TRUE(std::holds_alternative<TransitionError>(r));
  EXPECT_EQ(std::get<TransitionError>(r), TransitionError::rejected());
  EXPECT_EQ(rid::NEXT.load(), before);
}

TEST_F(Domain, RunsUseDistinctVariables) {
  // Each run draws a fresh rule-instance id, so the same ?a becomes different variables.
  // `to_string` shows only the name.
  std::vector<Instr> prog = {ir::Load{TyExpr::var("a"), 0}, ir::Emit{0}};
  Verdict one = run(prog, {});
  Verdict two = run(prog, {});
  ASSERT_TRUE(one.evidence.ty.is_var());
  EXPECT_NE(one.evidence.ty, two.evidence.ty);
  EXPECT_EQ(one.evidence.ty.to_string(), "?a");
}

TEST_F(Domain, Operands) {
  Context c = *rt.contexts->at(ctx);
  const auto& segs = rt.segments;
  Obligations obl({ob("x", kFoo, ev_int), ob("x", kBar, ev_bool), ob("g", kFoExt), ob("e", kEmptyExt),
                   ob("t", kFoo, 0), ob("p", std::nullopt), ob("u", kFoo, 99)});
  // The first obligation of a name is the one used.
  EXPECT_EQ(*TypingDomain::resolve_ref(*rt.evidence, obl, "x"), L("int"));
  EXPECT_FALSE(TypingDomain::resolve_ref(*rt.evidence, obl, "t"));
  EXPECT_FALSE(TypingDomain::resolve_ref(*rt.evidence, obl, "g"));
  EXPECT_FALSE(TypingDomain::resolve_ref(*rt.evidence, obl, "u"));
  EXPECT_FALSE(TypingDomain::resolve_ref(*rt.evidence, obl, "nobody"));
  // `resolve_ctx` looks up the token text in c. A growing "fo" finds "foo" by prefix, and a
  // growing empty text finds the first name in byte order, "bar". A complete "fo" finds nothing,
  // nor does a pending child.
  EXPECT_EQ(*TypingDomain::resolve_ctx(obl, segs, c, "x"), L("int"));
  EXPECT_EQ(*TypingDomain::resolve_ctx(obl, segs, c, "g"), L("int"));   // "fo" grows to "foo"
  EXPECT_EQ(*TypingDomain::resolve_ctx(obl, segs, c, "e"), L("bool"));  // "" finds the first name
  EXPECT_FALSE(TypingDomain::resolve_ctx(obl, segs, c, "p"));
  EXPECT_FALSE(TypingDomain::resolve_ctx(Obligations({ob("k", kFo)}), segs, c, "k"));

  Registers regs;
  // Writing register 3 grows the file to four slots. Unwritten slots, and reads past the end, give
  // none.
  TypingDomain::eval_to_reg(regs, 3, TyExpr::raw("int"), Operands{*rt.evidence, obl, c, segs, 7});
  ASSERT_EQ(regs.size(), 4u);
  EXPECT_FALSE(TypingDomain::reg(regs, 0));
  EXPECT_EQ(*TypingDomain::reg(regs, 3), L("int"));
  EXPECT_FALSE(TypingDomain::reg(regs, 4));
  // A failed evaluation clears the target slot rather than keeping its old value.
  TypingDomain::eval_to_reg(regs, 3, TyExpr::ref("t"), Operands{*rt.evidence, obl, c, segs, 7});
  EXPECT_FALSE(TypingDomain::reg(regs, 3));

  auto ev = [&](const TyExpr& t) { return TypingDomain::eval(t, Operands{*rt.evidence, obl, c, segs, 7}); };
  // Variables get the instance suffix, as a#7. Blanks and single quotes around raw text are
  // stripped, so " 'x y' " yields the leaf x y. An application fails when any argument fails, and
  // one with no arguments is a bare constructor.
  EXPECT_EQ(*ev(TyExpr::var("a")), V("a#7"));
  EXPECT_TRUE(ev(TyExpr::top())->is_top());
  EXPECT_EQ(*ev(TyExpr::empty()), Term::leaf(pattern::Pattern{regex::Regex::empty()}));
  EXPECT_EQ(*ev(TyExpr::raw(" 'x y' ")), L("x y"));
  EXPECT_EQ(*ev(TyExpr::app("f", {TyExpr::var("a"), TyExpr::ref("x")})), C("f", {V("a#7"), L("int")}));
  EXPECT_FALSE(ev(TyExpr::app("f", {TyExpr::var("a"), TyExpr::ref("t")})));
  EXPECT_EQ(*ev(TyExpr::app("unit", {})), C("unit"));

  using Out = std::variant<std::pair<std::string, Term>, UnresolvedKind>;
  regs = {L("int")};
  // Extend inputs pair the token text with the register value. An out-of-range register is a Type
  // gap. A pending, missing or text-less child is a Value gap.
  EXPECT_EQ(TypingDomain::extend_inputs(obl, regs, "x", 0, segs), (Out{std::pair{std::string("foo"), L("int")}}));
  EXPECT_EQ(TypingDomain::extend_inputs(obl, regs, "x", 1, segs), Out{UnresolvedKind::Type});
  EXPECT_EQ(TypingDomain::extend_inputs(obl, regs, "p", 0, segs), Out{UnresolvedKind::Value});
  EXPECT_EQ(TypingDomain::extend_inputs(obl, regs, "none", 0, segs), Out{UnresolvedKind::Value});
  EXPECT_EQ(TypingDomain::extend_inputs(Obligations({ob("x", kPast)}), regs, "x", 0, segs),
            Out{UnresolvedKind::Value});
}

TEST_F(Domain, InstantiationDrawsFreshNames) {
  rt.intern_context(Context());
  Context c = Context().shadow("foo", C("arrow", {V("a"), V("b"), V("a")}));
  Obligations obl({ob("x", kFoo)});
  // `inst("x")` looks up the type of x's token "foo" in c and renames its variables. Each call
  // draws a block of 1048576 names. Within a block, variables are numbered by first appearance: a
  // gets base, b gets base+1, and the repeated a reuses base.
  uint64_t base = instantiate::NEXT.load();
  auto t1 = TypingDomain::eval(TyExpr::inst("x"), Operands{*rt.evidence, obl, c, rt.segments, 1});
  auto t2 = TypingDomain::eval(TyExpr::inst("x"), Operands{*rt.evidence, obl, c, rt.segments, 1});
  std::string b0 = std::to_string(base), b1 = std::to_string(base + 1), n0 = std::to_string(base + 1048576);
  EXPECT_EQ(*t1, C("arrow", {V("a%" + b0), V("b%" + b1), V("a%" + b0)}));
  EXPECT_EQ(*t2, C("arrow", {V("a%" + n0), V("b%" + std::to_string(base + 1048577)), V("a%" + n0)}));
  // A failed lookup draws nothing.
  EXPECT_FALSE(TypingDomain::eval(TyExpr::inst("q"), Operands{*rt.evidence, obl, c, rt.segments, 1}));
  EXPECT_EQ(instantiate::NEXT.load(), base + 2 * 1048576);
  // Arguments after the first none are not evaluated.
  auto app = [&](std::vector<TyExpr> args) {
    return TypingDomain::eval(TyExpr::app("f", std::move(args)), Operands{*rt.evidence, obl, c, rt.segments, 1});
  };
  // The first argument fails, so the later `inst` is never evaluated and no block is drawn.
  EXPECT_FALSE(app({TyExpr::ref("nobody"), TyExpr::inst("x")}));
  EXPECT_EQ(instantiate::NEXT.load(), base + 2 * 1048576);
  // The nested `inst` in the first argument draws one block. The failure of the second argument
  // then stops before the third.
  EXPECT_FALSE(app({TyExpr::app("g", {TyExpr::inst("x")}), TyExpr::ref("nobody"), TyExpr::inst("x")}));
  EXPECT_EQ(instantiate::NEXT.load(), base + 3 * 1048576);
}

TEST(DomainCounters, StartValuesAndSteps) {
  // rid starts at 1 and steps by 1. Instantiation starts at 0 and steps by whole blocks of
  // 1048576, so every draw is a multiple of it.
  EXPECT_EQ(kFirstRid, 1u);
  EXPECT_EQ(kFirstInstantiation, 0u);
  uint64_t r = rid::draw();
  EXPECT_EQ(rid::draw(), r + 1);
  uint64_t i = instantiate::draw();
  EXPECT_EQ(i % 1048576, 0u);
  EXPECT_EQ(instantiate::draw(), i + 1048576);
}

// The prediction column.
struct Predict : Domain {
  // Each call draws a fresh rule-instance id and predicts from the fixture's context.
  std::variant<Context, TransitionError> predict(const Program& p, std::vector<Obligation> obl, std::string_view b) {
    const std::vector<size_t> eqs = children_of(obl);
    return TypingDomain::predict(p, rt, Obligations(std::move(obl)), eqs, ctx, b, rid::draw());
  }
};

TEST_F(Predict, SettingSeesEarlierPremisesAndEarlierEntries) {
  // let-like: Γ ⊢ e1 : ?a ; Γ[x:?a][y:Γ(x)] ⊢ e2 : ?b, then things that
  // prediction skips.
  Program p{"let",
            {ir::Load{TyExpr::var("a"), 0}, ir::Ascribe{"e1", 0}, ir::PushScope{}, ir::Load{TyExpr::var("a"), 1},
             ir::Extend{"x", 1}, ir::Load{TyExpr::ctx("x"), 2}, ir::Extend{"y", 2}, ir::Load{TyExpr::var("b"), 3},
             ir::Ascribe{"e2", 3}, ir::PopScope{}, ir::Member{"zz"}, ir::Load{TyExpr::var("b"), 4}, ir::Emit{4}},
            {{"e1", {0, 0}}, {"e2", {3, 7}}}};
  // x covers "let" and takes ?a, which the Ascribe of e1 bound to int. y covers "zz" and takes
  // Γ(x), the type of "let", also int. Nothing after e2's range contributes.
  std::vector<Obligation> obl = {ob("e1", kFoo, ev_int), ob("x", Lexeme{0, 1, 0, 1}), ob("y", kZz)};
  auto r = predict(p, obl, "e2");
  ASSERT_TRUE(std::holds_alternative<Context>(r));
  Context want = rt.contexts->at(ctx)->shadow("let", L("int")).shadow("zz", L("int"));
  EXPECT_EQ(std::get<Context>(r), want);
  // e1's own range is empty: the item's context.
  auto r1 = predict(p, obl, "e1");
  EXPECT_EQ(std::get<Context>(r1), *rt.contexts->at(ctx));
  // Before e1 is typed ?a stays a variable of this run.
  auto open = predict(p, {ob("x", Lexeme{0, 1, 0, 1}), ob("y", kZz)}, "e2");
  ASSERT_TRUE(std::holds_alternative<Context>(open));
  const Term* x = std::get<Context>(open).lookup("let");
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(x->is_var());
}

TEST_F(Predict, ExtendsOfOtherSettingsAndSkippedKinds) {
  Program p{"r",
            {ir::PushScope{}, ir::Load{TyExpr::raw("int"), 0}, ir::Extend{"z", 0}, ir::Load{TyExpr::raw("t"), 1},
             ir::Ascribe{"e1", 1}, ir::PopScope{}, ir::Member{"nobody"}, ir::Load{TyExpr::raw("u"), 2},
             ir::Effect{"z", 2}, ir::Emit{2}, ir::PushScope{}, ir::Load{TyExpr::raw("w"), 3}, ir::Extend{"x", 3},
             ir::Load{TyExpr::var("b"), 4}, ir::Ascribe{"e2", 4}, ir::PopScope{}},
            {{"e1", {1, 3}}, {"e2", {11, 13}}}};
  // Only instructions 11 and 12 build e2's setting: x's token "bar" is shadowed with w, replacing
  // bool. The Extend of z in e1's range has no effect here.
  auto r = predict(p, {ob("z", kFoo), ob("x", kBar)}, "e2");
  ASSERT_TRUE(std::holds_alternative<Context>(r));
  // z's extension belongs to e1's setting and does not reach e2's context.
  EXPECT_EQ(std::get<Context>(r), rt.contexts->at(ctx)->shadow("bar", L("w")));
  // For e1, z's token "zz" receives int from its own range.
  auto r1 = predict(p, {ob("z", kZz)}, "e1");
  EXPECT_EQ(std::get<Context>(r1), rt.contexts->at(ctx)->shadow("zz", L("int")));
}

TEST_F(Predict, UnresolvedExtensions) {
  Program p{"let",
            {ir::PushScope{}, ir::Load{TyExpr::ref("nothing"), 0}, ir::Extend{"x", 0}, ir::Ascribe{"body", 0},
             ir::PopScope{}},
            {{"body", {1, 3}}}};
  // The register from ref("nothing") is empty. A pending x yields a Value error, and a present
  // token with the empty register a Type error. Each error names the rule, the binding and the
  // setting.
  auto value = predict(p, {ob("x", std::nullopt)}, "body");
  ASSERT_TRUE(std::holds_alternative<TransitionError>(value));
  EXPECT_EQ(std::get<TransitionError>(value),
            TransitionError::unresolved("let", "body", "x", UnresolvedKind::Value));
  auto type = predict(p, {ob("x", kFoo)}, "body");
  ASSERT_TRUE(std::holds_alternative<TransitionError>(type));
  EXPECT_EQ(std::get<TransitionError>(type).to_string(),
            "in rule 'let', descending into 'body': setting extension 'x' has no resolvable type");
}

TEST_F(Predict, ChildEquationConflictsAreIgnored) {
  size_t a = rt.intern_evidence(Evidence{L("x"), {{"q", L("int")}}});
  size_t b = rt.intern_evidence(Evidence{L("x"), {{"q", L("bool")}}});
  Program p{"r", {ir::PushScope{}, ir::Load{TyExpr::raw("t"), 0}, ir::Extend{"x", 0}}, {{"e", {1, 3}}}};
  // Prediction goes ahead despite the children binding q to int and bool. The setting still
  // shadows x's token "foo" with t.
  auto r = predict(p, {ob("a", kFoo, a), ob("b", kFoo, b), ob("x", kFoo)}, "e");
  ASSERT_TRUE(std::holds_alternative<Context>(r));
  EXPECT_EQ(*std::get<Context>(r).lookup("foo"), L("t"));
}

}  // namespace
}  // namespace tavrel::typing::domain
