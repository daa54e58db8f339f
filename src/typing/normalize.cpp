// Normalization runs on an explicit stack of levels, one per nested
// normalize call of the recursive definition (children first, then up to
// 1024 root rewrites, each result normalized again), so deep terms and deep
// rewrite chains never touch the machine stack. Two deliberate departures
// keep it total:
// - a rewrite budget for the whole call (see kRewriteBudgetBase): when it is
//   spent, every open level returns its current term;
// - a right side is instantiated by simultaneous substitution: each rule
//   variable becomes exactly the subterm it matched, so subject variables
//   that share names with rule variables are never chased through the match.
#include "typing/normalize.h"

#include <unordered_set>
#include <utility>

#include "engine/grammar/spg.h"

namespace tavrel::typing::normalize {

using term::Substitution;
using term::Term;

bool match_into(const Term& pattern, const Term& subject, Substitution& s) {
  std::vector<std::pair<const Term*, const Term*>> stack{{&pattern, &subject}};
  while (!stack.empty()) {
    auto [p, t] = stack.back();
    stack.pop_back();
    switch (p->kind()) {
      case Term::Kind::Var: {
        auto it = s.find(p->name());
        if (it != s.end()) {
          if (!(it->second == *t)) return false;
        } else {
          s.emplace(p->name(), *t);
        }
        break;
      }
      case Term::Kind::Leaf:
        if (!t->is_leaf() || !(p->pattern() == t->pattern())) return false;
        break;
      case Term::Kind::Con: {
        if (!t->is_con() || t->label() != p->label() || t->children().size() != p->children().size()) return false;
        const auto& pk = p->children();
        const auto& tk = t->children();
        for (size_t i = pk.size(); i-- > 0;) stack.push_back({&pk[i], &tk[i]});
        break;
      }
    }
  }
  return true;
}

namespace {

struct SameNode {
  bool operator()(const Term& a, const Term& b) const noexcept { return a.same_node(b); }
};

// Tree size, saturating at `cap`.
size_t node_count(const Term& t, size_t cap) {
  size_t n = 0;
  std::vector<const Term*> stack{&t};
  while (!stack.empty() && n < cap) {
    const Term* cur = stack.back();
    stack.pop_back();
    ++n;
    for (const Term& c : cur->children()) stack.push_back(&c);
  }
  return n;
}

}  // namespace

Term Normalizer::normalize(const Term& root) const {
  if (rules.empty()) return root;

  constexpr size_t kCountCap = size_t{1} << 16;
  size_t budget = kRewriteBudgetBase + kRewriteBudgetPerNode * node_count(root, kCountCap);
  // Terms known to be in normal form (no rule matches at any node); held by
  // node identity, which the held copies keep alive.
  std::unordered_set<Term, term::TermHash, SameNode> normal;

  struct Level {
    Term t;
    bool in_children = false;  // normalizing the children of `t`
    size_t next = 0;
    std::vector<Term> kids;
    bool changed = false;
    bool kids_normal = true;  // everything below the root of `t` is normal
    size_t rewrites = 0;
  };
  std::vector<Level> stack;
  Term result;

  auto deliver = [&](Term v, bool is_normal) {
    if (stack.empty()) {
      result = std::move(v);
      return;
    }
    Level& up = stack.back();
    if (up.in_children) {
      up.changed = up.changed || !v.same_node(up.t.children()[up.kids.size()]);
      up.kids_normal = up.kids_normal && is_normal;
      up.kids.push_back(std::move(v));
    } else {
      // The nested normal form of a rewrite result.
      up.t = std::move(v);
      up.kids_normal = is_normal;
    }
  };
  auto start = [&](const Term& x) {
    if (budget == 0) return deliver(x, false);
    if (normal.count(x)) return deliver(x, true);
    Level lv;
    lv.t = x;
    if (x.is_con() && !x.children().empty()) {
      lv.in_children = true;
      lv.kids.reserve(x.children().size());
    }
    stack.push_back(std::move(lv));
  };

  start(root);
  while (!stack.empty()) {
    Level& lv = stack.back();
    if (lv.in_children) {
      if (lv.next < lv.t.children().size()) {
        Term c = lv.t.children()[lv.next++];
        start(c);
        continue;
      }
      if (lv.changed) lv.t = Term::con(lv.t.label(), std::move(lv.kids));
      lv.kids.clear();
      lv.in_children = false;
    }
    // One step of the root loop.
    if (budget == 0 || lv.rewrites == kMaxRootRewrites) {
      Level fin = std::move(stack.back());
      stack.pop_back();
      deliver(std::move(fin.t), false);
      continue;
    }
    const RewriteRule* used = nullptr;
    Substitution m;
    for (const RewriteRule& r : rules) {
      m.clear();
      if (match_into(r.lhs, lv.t, m)) {
        used = &r;
        break;
      }
    }
    if (!used) {
      Level fin = std::move(stack.back());
      stack.pop_back();
      if (fin.kids_normal) normal.insert(fin.t);
      deliver(std::move(fin.t), fin.kids_normal);
      continue;
    }
    ++lv.rewrites;
    --budget;
    Term r = term::substitute(used->rhs, m);
    start(r);
  }
  return result;
}

std::vector<RewriteRule> rewrite_rules_from_grammar(const engine::grammar::SPG& grammar) {
  std::vector<RewriteRule> out;
  for (const auto& [lhs_text, rhs_text] : grammar.rewrites) {
    auto lhs = Term::parse(grammar, lhs_text);
    if (!lhs) continue;
    auto rhs = Term::parse(grammar, rhs_text);
    if (!rhs) continue;
    out.push_back(RewriteRule{std::move(lhs).value(), std::move(rhs).value()});
  }
  return out;
}

Normalizer normalizer_from_grammar(const engine::grammar::SPG& grammar) {
  return Normalizer{rewrite_rules_from_grammar(grammar)};
}

bool unify_modulo(const Normalizer& n, const Term& a, const Term& b, Substitution& s, bool occurs_check) {
  if (n.rules.empty()) return term::unify(a, b, s, occurs_check);
  return term::unify(n.normalize(a), n.normalize(b), s, occurs_check);
}

bool failure_is_stable(const Normalizer& n, const Term& a, const Term& b) {
  if (n.rules.empty()) return true;
  return !term::contains_var(a) && !term::contains_var(b);
}

}  // namespace tavrel::typing::normalize
