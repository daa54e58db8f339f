// Node completion: a finished (or frontier) item becomes a typed arena node
// with its status, evidence and context effect, or is dropped when its
// typing rejects it.
#include <algorithm>

#include "engine/parse/parser.h"
#include "semantics/text_reads.h"
#include "typing/domain.h"

namespace tavrel::engine::parse {

using arena::ArenaChild;
using arena::ArenaNode;
using arena::Lexeme;
using arena::NodeStatus;
using error::PrefixError;
using parser::Item;

NodeStatus TypedParser::node_status_plain_for_testing(const Item& item) const {
  const grammar::Production* prod = compiled_->production(item.nt, item.alt);
  if (!prod || item.children.size() != prod->rhs.size()) return NodeStatus::Partial;
  bool grows = false;
  for (const ArenaChild c : item.children) {
    if (c.is_node()) {
      const ArenaNode* n = arena_.node(c.node);
      if (!n || n->status == NodeStatus::Partial) return NodeStatus::Partial;
      if (n->status != NodeStatus::Complete) grows = true;
    } else {
      if (!c.lexeme.complete) return NodeStatus::Partial;
      if (c.lexeme.extensible) grows = true;
    }
  }
  return grows ? NodeStatus::Extensible : NodeStatus::Complete;
}

NodeStatus TypedParser::node_status(const Item& item) const {
  // The children's statuses were summed up as they were added (a child node
  // read again here is, in a long parse, far out of cache).
  const AltInfo* a = compiled_->alternative(item.nt, item.alt);
  if (!a || item.children.size() != a->size) return NodeStatus::Partial;
  if (item.children_state & Item::kSomePartial) return NodeStatus::Partial;
  return item.children_state & Item::kSomeGrowing ? NodeStatus::Extensible : NodeStatus::Complete;
}

TypedParser::Structural TypedParser::structural_evidence_plain(const Item& item) {
  // The children's types under the nonterminal's name, their equations
  // merged into one substitution (children that disagree on a variable of
  // the context cannot stand side by side) and applied to the types.
  Structural out;
  child_evidence(item, eq_sources_);
  std::vector<typing::term::Term> types;
  std::vector<size_t> typed_children;
  for (size_t id : eq_sources_)
    if (const auto* e = runtime_.evidence->at(id)) typed_children.push_back(id), types.push_back(e->ty);
  typing::term::Evidence built;
  if (types.empty()) {
    const Lexeme span{static_cast<uint32_t>(item.start), static_cast<uint32_t>(item.end), 0, 0};
    // A leaf made of the span's text, which typing rules may compare (with
    // none, nothing decides on evidence: it only shows in the tree text).
    if (typed_) semantics::TextReads::read_otherwise(runtime_.text_reads, span);
    built.ty = typing::term::Term::leaf(typing::pattern::Pattern::raw(span.value(runtime_.segments).value_or("")));
    out.evidence = runtime_.evidence->intern(std::move(built));
    return out;
  }
  typing::term::Substitution subst;
  switch (typing::domain::TypingDomain::merge_eqs(*runtime_.normalizer, *runtime_.evidence, typed_children, subst)) {
    case typing::domain::MergeOutcome::Failed: out.kind = Structural::Kind::Rejected; return out;
    case typing::domain::MergeOutcome::FailedUnderRules: out.kind = Structural::Kind::Undetermined; break;
    case typing::domain::MergeOutcome::Merged: break;
  }
  if (!subst.empty()) {
    for (typing::term::Term& t : types) t = typing::term::apply(t, subst);
    for (const auto& [name, bound] : subst)
      built.eqs.emplace_back(name, typing::term::apply(typing::term::Term::var(name), subst));
    std::sort(built.eqs.begin(), built.eqs.end(),
              [](const auto& a, const auto& b) { return std::string_view(a.first) < std::string_view(b.first); });
  }
  const auto& names = compiled_->grammar().nonterminals;
  const std::string label = item.nt < names.size() ? names[item.nt] : "?";
  built.ty = typing::term::Term::con(label, std::move(types));
  out.evidence = runtime_.evidence->intern(std::move(built));
  return out;
}

namespace {

// How a structural outcome is remembered in one word.
constexpr size_t kRejectedWord = ~size_t{0};
constexpr size_t kUndeterminedBit = size_t{1} << 62;

size_t to_word(const TypedParser::Structural& s) {
  using Kind = TypedParser::Structural::Kind;
  if (s.kind == Kind::Rejected) return kRejectedWord;
  return s.evidence | (s.kind == Kind::Undetermined ? kUndeterminedBit : 0);
}

TypedParser::Structural from_word(size_t w) {
  using Kind = TypedParser::Structural::Kind;
  if (w == kRejectedWord) return {Kind::Rejected, 0};
  if (w & kUndeterminedBit) return {Kind::Undetermined, w & ~kUndeterminedBit};
  return {Kind::Typed, w};
}

}  // namespace

TypedParser::Structural TypedParser::structural_evidence(const Item& item) {
  // The evidence depends on the nonterminal and the children's evidence ids
  // alone (or on the span's text when no child has any), and interning the
  // same evidence again gives the same id: so each distinct key is built
  // and interned once while the caches hold (see refresh_evidence_caches).
  std::vector<uint64_t>& key = evidence_key_;
  key.clear();
  key.push_back(item.nt);
  for (const ArenaChild c : item.children) {
    if (!c.is_node()) continue;
    const ArenaNode* n = arena_.node(c.node);
    if (n && runtime_.evidence->at(n->evidence)) key.push_back(n->evidence);
  }
  if (key.size() == 1) {
    // A leaf made of the span's text (the structural run below reads it).
    if (typed_)
      semantics::TextReads::read_otherwise(
          runtime_.text_reads, Lexeme{static_cast<uint32_t>(item.start), static_cast<uint32_t>(item.end), 0, 0});
    // A one-segment span's text is the segment's own, with nothing to join.
    const std::vector<grammar::Segment>& segs = runtime_.segments;
    if (item.end == item.start + 1 && item.end <= segs.size()) {
      WordSeqMap::text_key(segs[item.start].text, key);
    } else {
      const Lexeme span{static_cast<uint32_t>(item.start), static_cast<uint32_t>(item.end), 0, 0};
      WordSeqMap::text_key(span.value(segs).value_or(""), key);
    }
    if (const size_t* known = leaf_evidence_.find(key)) return from_word(*known);
    const Structural made = structural_evidence_plain(item);
    leaf_evidence_.insert_new(key, to_word(made));
    return made;
  }
  if (const size_t* known = con_evidence_.find(key)) return from_word(*known);
  const Structural made = structural_evidence_plain(item);
  con_evidence_.insert_new(key, to_word(made));
  return made;
}

ParseResult<std::optional<size_t>> TypedParser::finish(const Item& item) {
  const NodeStatus status = node_status(item);

  // Typing verdict.
  uint8_t settled = 1;
  size_t run_evidence = 0;
  std::optional<size_t> run_effect;
  if (const typing::ir::Program* program = compiled_->program(item.nt)) {
    using Kind = typing::domain::Verdict::Kind;
    child_evidence(item, eq_sources_);
    const std::optional<uint64_t> instance = item.obligations.rid();
    const semantics::verdict::Outcome* known =
        remember_verdicts_
            ? verdicts_.find(*program, item.ctx, status, item.obligations, eq_sources_, instance, runtime_)
            : nullptr;
    semantics::verdict::Outcome outcome;
    if (known) {
      // The run this stands for would have drawn what the remembered one drew.
      runtime_.ledger->replay_rule_instances(known->rule_instances);
      outcome = *known;
    } else {
      typing::domain::Verdict verdict = typing::domain::TypingDomain::finish(*program, runtime_, item.obligations,
                                                                             eq_sources_, item.ctx, status, instance);
      outcome.kind = static_cast<uint8_t>(verdict.kind);
      outcome.rule_instances = instance ? 0 : 1;
      switch (verdict.kind) {
        case Kind::Rejected: break;
        case Kind::Undetermined:
          if (status == NodeStatus::Complete) break;
          outcome.evidence = runtime_.evidence->intern(std::move(verdict.evidence));
          break;
        case Kind::Determined:
          outcome.evidence = runtime_.evidence->intern(std::move(verdict.evidence));
          // A node that may still grow (its last token) is what its text
          // now says: its effect holds for this input.
          if (status != NodeStatus::Partial && !verdict.effects.empty())
            outcome.effect = runtime_.intern_effect(typing::context::ContextTransition{std::move(verdict.effects)});
          break;
      }
      if (remember_verdicts_ && verdict.reusable) verdicts_.remember(outcome, runtime_);
    }
    switch (static_cast<Kind>(outcome.kind)) {
      case Kind::Rejected: return std::optional<size_t>{};
      case Kind::Undetermined:
        if (status == NodeStatus::Complete) return std::optional<size_t>{};
        run_evidence = *outcome.evidence;
        settled = 0;
        break;
      case Kind::Determined:
        run_evidence = *outcome.evidence;
        run_effect = outcome.effect;
        break;
    }
  }

  // Evidence and effect by the kind of alternative.
  size_t evidence = 0;
  std::optional<size_t> effect;
  if (status == NodeStatus::Partial && item.start == item.end) {
    // An empty partial span says nothing.
  } else if (compiled_->transparent(item.nt, item.alt)) {
    for (const ArenaChild c : item.children) {
      if (!c.is_node()) continue;
      if (const ArenaNode* n = arena_.node(c.node)) {
        evidence = n->evidence;
        break;
      }
    }
    if (status != NodeStatus::Partial) {
      typing::context::ContextTransition composed;
      for (const ArenaChild c : item.children) {
        if (!c.is_node()) continue;
        const ArenaNode* n = arena_.node(c.node);
        if (!n || !n->effect) continue;
        const auto* t = runtime_.transitions->at(*n->effect);
        if (!t)
          return PrefixError{"semantic effect composition failed: " + error::TransitionError::rejected().debug(),
                             item.end};
        composed.bindings.insert(composed.bindings.end(), t->bindings.begin(), t->bindings.end());
      }
      if (!composed.bindings.empty()) effect = runtime_.intern_effect(std::move(composed));
    }
  } else if (!compiled_->has_rule(item.nt)) {
    const Structural made = structural_evidence(item);
    switch (made.kind) {
      case Structural::Kind::Rejected: return std::optional<size_t>{};
      case Structural::Kind::Undetermined:
        if (status == NodeStatus::Complete) return std::optional<size_t>{};
        settled = 0;
        break;
      case Structural::Kind::Typed: break;
    }
    evidence = made.evidence;
  } else {
    evidence = run_evidence;
    effect = run_effect;
  }

  ArenaNode node;
  node.nt = item.nt;
  node.start = static_cast<uint32_t>(item.start);
  node.end = static_cast<uint32_t>(item.end);
  node.status = status;
  node.settled = settled;
  node.whole = settled && status != NodeStatus::Partial && !(item.children_state & Item::kSomeOpen);
  node.evidence = evidence;
  node.effect = effect;
  return std::optional<size_t>{
      arena_.push_node_codes(node, item.nt, item.alt, item.children.data(), item.children.size())};
}

}  // namespace tavrel::engine::parse
