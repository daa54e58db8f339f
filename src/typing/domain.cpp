// The typing interpreter. Both runs share the operand operations; the
// finishing run unifies premises on a copy of the substitution and commits
// it only on success, while merge_eqs and the prediction run unify in place.
#include "typing/domain.h"

#include <algorithm>
#include <stdexcept>

#include "semantics/ledger.h"
#include "semantics/runtime.h"
#include "semantics/text_reads.h"

namespace tavrel::typing::domain {

using context::Context;
using engine::error::TransitionError;
using engine::error::UnresolvedKind;
using engine::parse::arena::NodeStatus;
using term::Substitution;
using term::Term;
using types::TyExpr;

namespace rid {
// Each draw returns a distinct id even across threads, since fetch_add is atomic; relaxed ordering
// orders no other memory around the draw.
std::atomic<uint64_t> NEXT{1};
uint64_t draw() { return NEXT.fetch_add(1, std::memory_order_relaxed); }
}  // namespace rid

namespace instantiate {
std::atomic<uint64_t> NEXT{0};
// Draws advance by kStep, so successive bases are 0, 1<<20, 2<<20 and so on.
uint64_t draw() { return NEXT.fetch_add(kStep, std::memory_order_relaxed); }
}  // namespace instantiate

namespace {

// The term of `text` in `ctx`: exactly, or that of the least name it
// begins when `starting`; logged in `log` when given.
const Term* look_up(const Context& ctx, std::string_view text, bool starting, semantics::TextReads* log) {
  // `starting` picks the prefix lookup over the exact one; the log records the lookup whether or
  // not it found anything.
  const Term* found = starting ? ctx.lookup_starts_with(text) : ctx.lookup(text);
  if (log) log->looked_up(ctx, starting, found);
  return found;
}

// One non-constructor expression.
std::optional<Term> eval_atom(const TyExpr& ty, const Operands& at) {
  switch (ty.kind) {
    case TyExpr::Kind::Var: {
      // Type variables carry the run id as a suffix, e.g. `a` in run 7 becomes `a#7`; finish and
      // names_run recognise a run's own variables by this `#<id>` ending.
      std::string name = ty.text;
      name += '#';
      name += std::to_string(at.rid);
      return Term::var(std::move(name));
    }
    case TyExpr::Kind::Ref: return TypingDomain::resolve_ref(at.store, at.obl, ty.text);
    case TyExpr::Kind::Ctx:
      // Passes `guessed` through, so in a finishing run a still-growing token yields none instead
      // of a prefix match.
      return TypingDomain::resolve_ctx(at.obl, at.segments, at.ctx, ty.text, at.guessed, at.reads);
    case TyExpr::Kind::Inst: {
      auto t = TypingDomain::resolve_ctx(at.obl, at.segments, at.ctx, ty.text, at.guessed, at.reads);
      if (!t) return std::nullopt;
      // Freshens through the ledger when there is one, so the draw is counted and makes the
      // verdict non-reusable; otherwise straight from the process-wide counter.
      return t->freshen(at.ledger ? at.ledger->draw_instantiation() : instantiate::draw());
    }
    case TyExpr::Kind::Top: return Term::top();
    case TyExpr::Kind::Empty: return Term::leaf(pattern::Pattern{regex::Regex::empty()});
    case TyExpr::Kind::Raw: return Term::leaf(pattern::Pattern::raw(ty.text));
    // App is handled by eval's explicit stack; reaching here yields none.
    case TyExpr::Kind::App: break;
  }
  return std::nullopt;
}

}  // namespace

// Arguments left to right on an explicit stack; the first none ends the
// evaluation, so later arguments draw no fresh names.
std::optional<Term> TypingDomain::eval(const TyExpr& ty, const Operands& at) {
  // Atoms need no stack.
  if (ty.kind != TyExpr::Kind::App) return eval_atom(ty, at);
  // A frame is one App expression with the terms of the arguments evaluated so far, left to right.
  struct Frame {
    const TyExpr* e;
    std::vector<Term> done;
  };
  std::vector<Frame> stack;
  stack.push_back({&ty, {}});
  Term result;
  while (!stack.empty()) {
    // `f` dangles once a frame is pushed, which is why every push is followed at once by
    // `continue`.
    Frame& f = stack.back();
    if (f.done.size() < f.e->args.size()) {
      const TyExpr& arg = f.e->args[f.done.size()];
      // A nested App gets its own frame; its finished term is appended to this frame's `done` when
      // it pops.
      if (arg.kind == TyExpr::Kind::App) {
        stack.push_back({&arg, {}});
        continue;
      }
      auto v = eval_atom(arg, at);
      // One unresolved atom anywhere makes the whole expression none.
      if (!v) return std::nullopt;
      f.done.push_back(std::move(*v));
      continue;
    }
    // All arguments done: e.g. App `fun`(Var a, Top) in run 7 becomes con("fun", [a#7, top]).
    Term t = Term::con(f.e->text, std::move(f.done));
    stack.pop_back();
    // Only the root frame's term is the result; inner ones feed their parent.
    if (stack.empty()) result = std::move(t);
    else stack.back().done.push_back(std::move(t));
  }
  return result;
}

void TypingDomain::eval_to_reg(Registers& regs, size_t dst, const TyExpr& ty, const Operands& at) {
  // Grows the file so `dst` exists; new slots start empty, and a failed eval leaves `dst` empty
  // too.
  if (regs.size() < dst + 1) regs.resize(dst + 1);
  regs[dst] = eval(ty, at);
}

std::optional<Term> TypingDomain::reg(const Registers& regs, size_t r) {
  // An out-of-range register reads the same as an empty one.
  if (r >= regs.size()) return std::nullopt;
  return regs[r];
}

std::optional<Term> TypingDomain::resolve_ref(const EvidenceStore& store, const Obligations& obl,
                                              std::string_view name) {
  // None when the name has no obligation, no evidence id, an id missing from the store, or
  // evidence whose type is top.
  const auto o = obl.find(name);
  if (!o || !o->evidence) return std::nullopt;
  const term::Evidence* e = store.at(*o->evidence);
  if (!e || e->ty.is_top()) return std::nullopt;
  return e->ty;
}

std::optional<Term> TypingDomain::resolve_ctx(const Obligations& obl, const Segments& segments, const Context& ctx,
                                              std::string_view name, bool* guessed, semantics::TextReads* reads) {
  const auto o = obl.find(name);
  // Pending obligations resolve to nothing; a lexeme without text is looked up as the empty
  // string.
  if (!o || o->pending()) return std::nullopt;
  std::string text = o->lexeme->value(segments).value_or(std::string());
  semantics::TextReads* log = semantics::TextReads::for_lookups(reads, *o->lexeme);
  // The exact name is tried first in every mode.
  if (const Term* t = look_up(ctx, text, false, log)) return *t;
  if (o->lexeme->extensible) {
    if (guessed) {
      // A token that may still grow into a name: nothing is decided yet.
      *guessed = true;
      return std::nullopt;
    }
    // Without `guessed`, an extensible token falls back to the least name it begins, as the
    // prediction run needs.
    if (const Term* t = look_up(ctx, text, true, log)) return *t;
  }
  return std::nullopt;
}

std::variant<std::pair<std::string, Term>, UnresolvedKind> TypingDomain::extend_inputs(const Obligations& obl,
                                                                                       const Registers& regs,
                                                                                       std::string_view name, size_t r,
                                                                                       const Segments& segments,
                                                                                       semantics::TextReads* reads) {
  const auto o = obl.find(name);
  // A missing or pending obligation counts as an unresolved value.
  if (!o || o->pending()) return UnresolvedKind::Value;
  // The text becomes a name of the context.
  semantics::TextReads::read_otherwise(reads, *o->lexeme);
  auto text = o->lexeme->value(segments);
  if (!text) return UnresolvedKind::Value;
  auto t = reg(regs, r);
  // A name with no type in its register is unresolved as a type, not a value.
  if (!t) return UnresolvedKind::Type;
  return std::make_pair(std::move(*text), std::move(*t));
}

MergeOutcome TypingDomain::merge_eqs(const normalize::Normalizer& rules, const EvidenceStore& store, EqSources eqs,
                                     Substitution& s) {
  bool soft = false;
  // Equations are unified into `s` in place, child by child in `eqs` order; ids missing from the
  // store are skipped.
  for (const size_t id : eqs) {
    const term::Evidence* e = store.at(id);
    if (!e) continue;
    for (const auto& [n, t] : e->eqs) {
      if (normalize::unify_modulo(rules, Term::var(n), t, s, true)) continue;
      // With no rewrite rules a failed equation is final, so merging stops at once; with rules it
      // continues, so later equations still bind.
      if (rules.rules.empty()) return MergeOutcome::Failed;
      soft = true;
    }
  }
  return soft ? MergeOutcome::FailedUnderRules : MergeOutcome::Merged;
}

namespace {

// What one instruction decided: Fail rejects at once, Undetermined only weakens the final verdict.
enum class Outcome { Ok, Undetermined, Fail };

// Whether some variable in the verdict ends with `own`, the suffix of one
// run's names.
bool names_run(const Verdict& v, std::string_view own) {
  // Ground terms are skipped; only variable names are compared with the suffix.
  auto in = [&](const Term& t) {
    if (!t.has_var()) return false;
    for (std::string_view name : t.vars())
      if (name.ends_with(own)) return true;
    return false;
  };
  if (in(v.evidence.ty)) return true;
  for (const auto& [name, t] : v.evidence.eqs)
    if (std::string_view(name).ends_with(own) || in(t)) return true;
  for (const auto& [key, t] : v.effects)
    if (in(t)) return true;
  return false;
}

// Combines the per-instruction lambdas into one visitor for std::visit.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

Verdict TypingDomain::finish(const ir::Program& program, const semantics::runtime::TypingRuntime& rt,
                             const Obligations& obl, EqSources eq_sources, size_t ctx_id, NodeStatus status,
                             std::optional<uint64_t> instance) {
  // Returned by every early exit; it stays non-reusable when the context id is unknown, because no
  // id has been drawn yet.
  Verdict rejected;
  const Context* start_ctx = rt.contexts->at(ctx_id);
  if (!start_ctx) return rejected;

  semantics::runtime::Ledger& ledger = *rt.ledger;
  const uint64_t id = instance ? *instance : ledger.draw_rule_instance();
  // Any instantiation drawn after this point ties the verdict to this run.
  const uint64_t inst_before = ledger.instantiations_drawn();
  rejected.reusable = true;
  const normalize::Normalizer& rules = *rt.normalizer;
  const EvidenceStore& store = *rt.evidence;
  const Segments& segs = rt.segments;
  semantics::TextReads* reads = rt.text_reads;
  Registers regs;
  Substitution subst;
  // The scope stack starts with the item's context; PushScope copies the top and PopScope never
  // removes the last entry.
  std::vector<Context> stack{*start_ctx};
  std::optional<Term> emitted;
  std::vector<std::pair<std::string, Term>> effects;
  bool determined = true;
  // Set by a context lookup of a token that may still grow.
  bool guessed = false;

  switch (merge_eqs(rules, store, eq_sources, subst)) {
    case MergeOutcome::Failed: return rejected;
    case MergeOutcome::FailedUnderRules: determined = false; break;
    case MergeOutcome::Merged: break;
  }

  // The stack never empties, since PopScope keeps one entry; the throw only guards that rule.
  auto top = [&]() -> Context& {
    if (stack.empty()) throw std::logic_error("context stack is never empty");
    return stack.back();
  };

  for (const ir::Instr& instr : program.instrs) {
    Outcome out =
        std::visit(Overloaded{
                       [&](const ir::Load& i) {
                         // Copies the top context for the Operands reference; a copy shares the
                         // tree and costs O(1).
                         Context ctx = top();
                         eval_to_reg(regs, i.dst, i.ty, Operands{store, obl, ctx, segs, id, &guessed, &ledger, reads});
                         return Outcome::Ok;
                       },
                       [&](const ir::Ascribe& i) {
                         auto r = reg(regs, i.reg);
                         const auto o = obl.find(i.term);
                         // A part with no obligation yet fails only once the node is complete; an
                         // incomplete node may still supply it.
                         if (!o) return status == NodeStatus::Complete ? Outcome::Fail : Outcome::Undetermined;
                         if (o->pending()) return Outcome::Undetermined;
                         // No evidence: an extensible token may still become something that has
                         // some.
                         if (!o->evidence) return o->lexeme->extensible ? Outcome::Undetermined : Outcome::Fail;
                         // Inside a premise's setting (a scope is open): a part found through a helper
                         // nonterminal was parsed without that setting, so the premise cannot hold.
                         if (o->deep && stack.size() > 1) return Outcome::Fail;
                         const term::Evidence* e = store.at(*o->evidence);
                         if (!e) return Outcome::Fail;
                         if (!r) return Outcome::Undetermined;
                         // Unified on a copy so that a failed attempt leaves `subst` as it was.
                         Substitution copy = subst;
                         if (normalize::unify_modulo(rules, *r, e->ty, copy, true)) {
                           subst = std::move(copy);
                           return Outcome::Ok;
                         }
                         if (o->lexeme->extensible) return Outcome::Undetermined;
                         // Whether the mismatch could still change under the rules decides between
                         // Fail and Undetermined.
                         return normalize::failure_is_stable(rules, *r, e->ty) ? Outcome::Fail : Outcome::Undetermined;
                       },
                       [&](const ir::Equate& i) {
                         auto x = reg(regs, i.a);
                         auto y = reg(regs, i.b);
                         if (!x || !y) return Outcome::Undetermined;
                         Substitution copy = subst;
                         if (normalize::unify_modulo(rules, *x, *y, copy, true)) {
                           subst = std::move(copy);
                           return Outcome::Ok;
                         }
                         // Without rules, or with both sides free of variables, no later binding
                         // can make them equal.
                         if (rules.rules.empty() || (!term::contains_var(*x) && !term::contains_var(*y)))
                           return Outcome::Fail;
                         return Outcome::Undetermined;
                       },
                       [&](const ir::Member& i) {
                         const auto o = obl.find(i.name);
                         if (!o || o->pending()) return Outcome::Undetermined;
                         auto text = o->lexeme->value(segs);
                         // No text or empty text decides nothing.
                         if (!text || text->empty()) return Outcome::Undetermined;
                         const Context& ctx = top();
                         semantics::TextReads* log = semantics::TextReads::for_lookups(reads, *o->lexeme);
                         if (look_up(ctx, *text, false, log)) return Outcome::Ok;
                         // A token that may still grow into a name decides nothing yet.
                         if (o->lexeme->extensible && look_up(ctx, *text, true, log)) return Outcome::Undetermined;
                         return Outcome::Fail;
                       },
                       [&](const ir::PushScope&) {
                         Context copy = top();
                         stack.push_back(std::move(copy));
                         return Outcome::Ok;
                       },
                       [&](const ir::PopScope&) {
                         if (stack.size() > 1) stack.pop_back();
                         return Outcome::Ok;
                       },
                       [&](const ir::Extend& i) {
                         auto in = extend_inputs(obl, regs, i.name, i.reg, segs, reads);
                         auto* pair = std::get_if<std::pair<std::string, Term>>(&in);
                         // Unresolved inputs leave the context unchanged and the node
                         // undetermined.
                         if (!pair) return Outcome::Undetermined;
                         Context& t = top();
                         t = t.shadow(std::move(pair->first), std::move(pair->second));
                         return Outcome::Ok;
                       },
                       [&](const ir::Emit& i) {
                         // The last Emit wins, and it may be empty.
                         emitted = reg(regs, i.reg);
                         return Outcome::Ok;
                       },
                       [&](const ir::Effect& i) {
                         // The effect key defaults to the instruction's name and becomes the token
                         // text once the obligation is resolved and has text; an empty register
                         // drops the effect.
                         std::string key = i.name;
                         if (const auto o = obl.find(i.name); o && !o->pending()) {
                           // The text becomes a name of the effect.
                           semantics::TextReads::read_otherwise(reads, *o->lexeme);
                           if (auto text = o->lexeme->value(segs)) key = std::move(*text);
                         }
                         if (auto r = reg(regs, i.reg)) effects.emplace_back(std::move(key), std::move(*r));
                         return Outcome::Ok;
                       },
                   },
                   instr);
    if (out == Outcome::Fail) {
      // A rejection can be reused only if the run drew no fresh names before failing.
      rejected.reusable = ledger.instantiations_drawn() == inst_before;
      return rejected;
    }
    if (out == Outcome::Undetermined) determined = false;
  }
  // A guessed lookup means the verdict rests on input not yet seen.
  if (guessed) determined = false;

  // Exports: bindings of variables that are not this run's own.
  std::string own = std::to_string(id);
  // e.g. id 42 gives `#42`; the `#` keeps `x#142` from matching.
  own.insert(own.begin(), '#');
  std::vector<std::pair<std::string, Term>> eqs;
  // Exports every bound variable that is not this run's own, with its binding fully applied.
  for (const auto& [name, bound] : subst) {
    if (std::string_view(name).ends_with(own)) continue;
    eqs.emplace_back(name, term::apply(Term::var(name), subst));
  }
  // Sorted by name so the order does not depend on how the substitution iterates.
  std::stable_sort(eqs.begin(), eqs.end(),
                   [](const auto& a, const auto& b) { return std::string_view(a.first) < std::string_view(b.first); });

  Verdict v;
  std::optional<Term> ty;
  if (emitted) ty = term::apply(*emitted, subst);
  // Without an Emit the type is top; effects are kept only in a determined verdict.
  if (!determined || !ty) {
    v.kind = Verdict::Kind::Undetermined;
    v.evidence = term::Evidence{ty ? *ty : Term::top(), std::move(eqs)};
  } else {
    v.kind = Verdict::Kind::Determined;
    v.evidence = term::Evidence{std::move(*ty), std::move(eqs)};
    v.effects.reserve(effects.size());
    for (auto& [key, t] : effects) v.effects.emplace_back(std::move(key), term::apply(t, subst));
  }
  // Reusable only if nothing was drawn and no variable of this run leaks into the type, equations
  // or effects.
  v.reusable = ledger.instantiations_drawn() == inst_before && !names_run(v, own);
  return v;
}

std::variant<Context, TransitionError> TypingDomain::predict(const ir::Program& program,
                                                             const semantics::runtime::TypingRuntime& rt,
                                                             const Obligations& obl, EqSources eq_sources,
                                                             size_t ctx_id, std::string_view binding, uint64_t id,
                                                             bool* names_own) {
  const Context* item_ctx = rt.contexts->at(ctx_id);
  if (!item_ctx) return TransitionError::rejected();
  auto scope = program.scopes.find(std::string(binding));
  // A binding with no scope range is parsed in the item's own context.
  if (scope == program.scopes.end()) return *item_ctx;
  size_t n = program.instrs.size();
  // Clamped into the program: e.g. range (5, 3) with 10 instructions gives start 5 and end 5, an
  // empty range.
  size_t start = std::min(scope->second.first, n);
  size_t end = std::min(std::max(scope->second.second, start), n);

  const normalize::Normalizer& rules = *rt.normalizer;
  const EvidenceStore& store = *rt.evidence;
  const Segments& segs = rt.segments;
  Registers regs;
  Substitution subst;
  (void)merge_eqs(rules, store, eq_sources, subst);

  // Before the range only Load, Ascribe and Equate run, against the item's context, unifying in
  // place with failures ignored; no `guessed` flag is given, so extensible tokens match by prefix.
  for (size_t k = 0; k < start; ++k) {
    const ir::Instr& instr = program.instrs[k];
    if (const auto* load = std::get_if<ir::Load>(&instr)) {
      eval_to_reg(regs, load->dst, load->ty,
                  Operands{store, obl, *item_ctx, segs, id, nullptr, rt.ledger.get(), rt.text_reads});
    } else if (const auto* asc = std::get_if<ir::Ascribe>(&instr)) {
      auto t = resolve_ref(store, obl, asc->term);
      auto r = reg(regs, asc->reg);
      if (t && r) (void)normalize::unify_modulo(rules, *r, *t, subst, true);
    } else if (const auto* eq = std::get_if<ir::Equate>(&instr)) {
      auto x = reg(regs, eq->a);
      auto y = reg(regs, eq->b);
      if (x && y) (void)normalize::unify_modulo(rules, *x, *y, subst, true);
    }
  }

  // Inside the range only Load and Extend act, building on a working copy of the item's context;
  // scope and other instructions are ignored.
  Context working = *item_ctx;
  for (size_t k = start; k < end; ++k) {
    const ir::Instr& instr = program.instrs[k];
    if (const auto* load = std::get_if<ir::Load>(&instr)) {
      eval_to_reg(regs, load->dst, load->ty,
                  Operands{store, obl, working, segs, id, nullptr, rt.ledger.get(), rt.text_reads});
    } else if (const auto* ext = std::get_if<ir::Extend>(&instr)) {
      auto in = extend_inputs(obl, regs, ext->name, ext->reg, segs, rt.text_reads);
      // Reported with the program name, the binding, the obligation's name and whether a value or
      // a type was missing.
      if (auto* kind = std::get_if<UnresolvedKind>(&in))
        return TransitionError::unresolved(program.name, std::string(binding), ext->name, *kind);
      auto& [text, t] = std::get<std::pair<std::string, Term>>(in);
      Term bound = term::apply(t, subst);
      // The check stops once the flag is set; any variable ending in `#<rid>` sets it.
      if (names_own && !*names_own && bound.has_var()) {
        const std::string own = "#" + std::to_string(id);
        for (std::string_view name : bound.vars())
          if (name.ends_with(own)) *names_own = true;
      }
      working = working.shadow(std::move(text), std::move(bound));
    }
  }
  return working;
}

}  // namespace tavrel::typing::domain
