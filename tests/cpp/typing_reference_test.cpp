// The typing core checked against plain recursive definitions on random
// terms: unification, substitution and the occurs check, normalization
// under rule sets that settle, and contexts against an ordered map.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "typing/context.h"
#include "typing/normalize.h"

namespace tavrel::typing {
namespace {

using term::Substitution;
using term::Term;

Term V(std::string n) { return Term::var(std::move(n)); }
Term C(std::string l, std::vector<Term> k = {}) { return Term::con(std::move(l), std::move(k)); }

// Follows variable bindings in s from the root until it reaches a non-variable or an unbound
// variable; children are left untouched. For example, with s = {x: y, y: c}, walking x gives c.
Term ref_walk(const Term& t, const Substitution& s) {
  Term cur = t;
  while (cur.is_var() && !s.empty()) {
    auto it = s.find(cur.name());
    if (it == s.end()) break;
    cur = it->second;
  }
  return cur;
}

// Walks the root first and then rebuilds each child recursively, so chains of bindings are
// followed at every depth; unbound variables stay as they are.
Term ref_apply(const Term& t, const Substitution& s) {
  Term w = ref_walk(t, s);
  if (!w.is_con()) return w;
  std::vector<Term> kids;
  for (const Term& c : w.children()) kids.push_back(ref_apply(c, s));
  return Term::con(w.label(), kids);
}

// Walks at every level before testing, so with y bound to f(x), x is found to occur in g(y).
bool ref_occurs(const std::string& n, const Term& t, const Substitution& s) {
  Term w = ref_walk(t, s);
  if (w.is_var()) return w.name() == n;
  for (const Term& c : w.children())
    if (ref_occurs(n, c, s)) return true;
  return false;
}

// Top on either side unifies with anything and binds nothing. A variable is bound only after the
// occurs check. Bindings made for earlier children stay in s even when a later child fails, so the
// real unifier must leave the same partial bindings.
bool ref_unify(const Term& a, const Term& b, Substitution& s) {
  Term wa = ref_walk(a, s), wb = ref_walk(b, s);
  if (wa.is_top() || wb.is_top()) return true;
  if (wa.is_var()) {
    if (wb.is_var() && wb.name() == wa.name()) return true;
    if (ref_occurs(wa.name(), wb, s)) return false;
    s[wa.name()] = wb;
    return true;
  }
  if (wb.is_var()) {
    if (ref_occurs(wb.name(), wa, s)) return false;
    s[wb.name()] = wa;
    return true;
  }
  // Two leaves unify when their patterns' regexes share at least one word; identical text is not
  // required.
  if (wa.is_leaf() && wb.is_leaf()) return wa.pattern().regex().has_intersection(wb.pattern().regex());
  if (wa.is_leaf() || wb.is_leaf()) return false;
  if (wa.label() != wb.label() || wa.children().size() != wb.children().size()) return false;
  for (size_t i = 0; i < wa.children().size(); ++i)
    if (!ref_unify(wa.children()[i], wb.children()[i], s)) return false;
  return true;
}

// One-sided matching: only pattern variables bind, and s is never walked. A repeated variable must
// meet an equal term, and leaves need equal patterns. A variable in t matches only a pattern
// variable.
bool ref_match(const Term& p, const Term& t, Substitution& s) {
  if (p.is_var()) {
    auto it = s.find(p.name());
    if (it != s.end()) return it->second == t;
    s.emplace(p.name(), t);
    return true;
  }
  if (p.is_leaf()) return t.is_leaf() && p.pattern() == t.pattern();
  if (!t.is_con() || t.label() != p.label() || t.children().size() != p.children().size()) return false;
  for (size_t i = 0; i < p.children().size(); ++i)
    if (!ref_match(p.children()[i], t.children()[i], s)) return false;
  return true;
}

// Children first, then at most 1024 root rewrites, each result normalized
// again; `steps` gives up on rule sets that do not settle soon.
Term ref_normalize(const std::vector<normalize::RewriteRule>& rules, const Term& t0, size_t& steps, bool& gave_up) {
  // Every call counts against the budget. A rule set that keeps rewriting ends here with gave_up
  // set, and the term comes back unchanged.
  if (++steps > 3000) {
    gave_up = true;
    return t0;
  }
  Term t = t0;
  if (t.is_con()) {
    std::vector<Term> kids;
    for (const Term& c : t.children()) kids.push_back(ref_normalize(rules, c, steps, gave_up));
    t = Term::con(t.label(), kids);
  }
  // Rules are tried in list order and the first match wins. When no rule matches, t is already
  // normal.
  for (int i = 0; i < 1024 && !gave_up; ++i) {
    const normalize::RewriteRule* used = nullptr;
    Substitution m;
    for (const auto& r : rules) {
      m.clear();
      if (ref_match(r.lhs, t, m)) {
        used = &r;
        break;
      }
    }
    if (!used) return t;
    t = ref_normalize(rules, term::substitute(used->rhs, m), steps, gave_up);
  }
  return t;
}

Term random_term(std::mt19937& rng, int depth) {
  // At depth 0 only the first three cases can be drawn: a variable, a leaf or the nullary c. This
  // bounds nesting by depth.
  switch (rng() % (depth > 0 ? 6 : 3)) {
    case 0: {
      const char* names[] = {"x", "y", "z", "\u22A4"};
      return V(names[rng() % 4]);
    }
    case 1: {
      const char* texts[] = {"a", "b", "''"};
      return Term::leaf(pattern::Pattern::raw(texts[rng() % 3]));
    }
    case 2: return C("c");
    default: {
      std::vector<Term> kids;
      // Draws zero to two children, so f and g also occur as nullary constructors.
      for (int n = rng() % 3; n > 0; --n) kids.push_back(random_term(rng, depth - 1));
      return C(rng() % 2 ? "f" : "g", std::move(kids));
    }
  }
}

TEST(TypingReference, UnifyApplyOccurs) {
  std::mt19937 rng(11);
  for (int i = 0; i < 50000; ++i) {
    Term a = random_term(rng, 3), b = random_term(rng, 3), c = random_term(rng, 2), d = random_term(rng, 2);
    Substitution s, want;
    // The first unification fills s and want, so the second one starts from existing bindings and
    // both substitutions must still agree.
    ASSERT_EQ(term::unify(c, d, s, true), ref_unify(c, d, want));
    ASSERT_EQ(term::unify(a, b, s, true), ref_unify(a, b, want)) << a.to_string() << " / " << b.to_string();
    ASSERT_EQ(s, want) << a.to_string() << " / " << b.to_string();
    ASSERT_EQ(term::apply(a, s), ref_apply(a, want));
    for (const char* v : {"x", "y", "z"}) ASSERT_EQ(term::occurs(v, b, s), ref_occurs(v, b, want));
  }
}

TEST(TypingReference, NormalizeSettlingRuleSets) {
  std::mt19937 rng(5);
  for (int i = 0; i < 3000; ++i) {
    std::vector<normalize::RewriteRule> rules;
    for (int n = 1 + rng() % 3; n > 0; --n) rules.push_back({random_term(rng, 2), random_term(rng, 2)});
    Term t = random_term(rng, 3);
    size_t steps = 0;
    bool gave_up = false;
    Term want = ref_normalize(rules, t, steps, gave_up);
    // Rule sets on which the reference gave up have no expected value and are skipped.
    if (gave_up) continue;
    ASSERT_EQ(normalize::Normalizer{rules}.normalize(t), want) << t.to_string();
  }
}

TEST(TypingReference, ContextsAgainstAnOrderedMap) {
  std::mt19937 rng(7);
  // Each context is paired with an ordered map of the same bindings. Shadowing a name overwrites
  // it in the map, so only the latest type of each name counts.
  std::vector<std::pair<context::Context, std::map<std::string, std::string>>> pool{{{}, {}}};
  for (int step = 0; step < 5000; ++step) {
    auto [c, m] = pool[rng() % pool.size()];
    std::string name(1 + rng() % 2, 'a');
    for (char& ch : name) ch = static_cast<char>('a' + rng() % 6);
    std::string ty = std::to_string(rng() % 3);
    c = c.shadow(name, V(ty));
    m[name] = ty;
    pool.emplace_back(c, m);
    // Removing a random entry keeps the pool at 200 while old and new contexts stay mixed.
    if (pool.size() > 200) pool.erase(pool.begin() + static_cast<long>(rng() % pool.size()));
    for (int k = 0; k < 4; ++k) {
      const auto& [c2, m2] = pool[rng() % pool.size()];
      // Contexts must be equal exactly when their maps are, and equal contexts must hash alike.
      ASSERT_EQ(c == c2, m == m2);
      if (m == m2) {
        ASSERT_EQ(c.hash(), c2.hash());
      }
    }
    std::string prefix(rng() % 2, 'a');
    for (char& ch : prefix) ch = static_cast<char>('a' + rng() % 6);
    const Term* found = c.lookup_starts_with(prefix);
    // lower_bound gives the smallest name at or after the prefix. So lookup_starts_with must
    // return the type of the alphabetically first matching name: with names ab and ac and prefix
    // a, it returns ab's. An empty prefix matches any name.
    auto it = m.lower_bound(prefix);
    bool has = it != m.end() && it->first.starts_with(prefix);
    ASSERT_EQ(found != nullptr, has) << prefix;
    if (has) {
      // Types are stored as variables named by the type string, so name() gives that string back.
      ASSERT_EQ(found->name(), it->second);
    }
  }
}

}  // namespace
}  // namespace tavrel::typing
