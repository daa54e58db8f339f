// Substitutions and syntactic unification over terms. Every walk uses an
// explicit stack; leaves unify when their languages share a word.
#include "typing/unify.h"

#include <optional>
#include <unordered_set>
#include <utility>

#include "typing/rebuild.h"

namespace tavrel::typing::term {

namespace {

std::optional<std::string> literal_text(const regex::Regex& r) {
  if (r.is(regex::Kind::Epsilon)) return std::string();
  return r.literal_value();
}

// Whether two leaf languages share a word. Literal leaves (nearly every
// leaf: type texts and token texts) compare their texts; other pairs go to
// the automaton test.
bool leaves_overlap(const regex::Regex& a, const regex::Regex& b) {
  if (a.is(regex::Kind::Empty) || b.is(regex::Kind::Empty)) return false;
  if (auto la = literal_text(a)) {
    if (auto lb = literal_text(b)) return *la == *lb;
  }
  return a.has_intersection(b);
}

// The binding of a variable, following the chain; a chain that revisits a
// variable (only a hand-made cyclic substitution has one) stops at the
// variable it reached after as many steps as there are bindings.
const Term* walk_ptr(const Term& t, const Substitution& s) {
  const Term* cur = &t;
  if (s.empty()) return cur;
  size_t steps = 0;
  while (cur->is_var()) {
    auto it = s.find(cur->name());
    if (it == s.end()) break;
    if (++steps > s.size()) break;
    cur = &it->second;
  }
  return cur;
}

}  // namespace

Term walk(const Term& t, const Substitution& s) { return *walk_ptr(t, s); }

Term apply(const Term& t, const Substitution& s) {
  if (s.empty() || !t.has_var()) return t;
  // Results per bound variable, so shared bindings are resolved once and the
  // result shares their nodes. A variable met again while its own binding is
  // being resolved (a cyclic substitution) is left as it stands.
  std::unordered_map<std::string_view, Term> memo;
  std::unordered_set<std::string_view> open;
  struct Frame {
    Term t;
    size_t next = 0;
    std::vector<Term> kids;
    bool changed = false;
    const std::string* key = nullptr;  // the bound variable this resolves
  };
  std::vector<Frame> stack;
  Term done;
  auto deliver = [&](Term v, const std::string* key) {
    if (key) memo.emplace(*key, v);
    if (stack.empty()) {
      done = std::move(v);
      return;
    }
    Frame& f = stack.back();
    f.changed = f.changed || !v.same_node(f.t.children()[f.kids.size()]);
    f.kids.push_back(std::move(v));
  };
  auto start = [&](const Term& x) {
    const Term* w = &x;
    const std::string* key = nullptr;
    if (x.is_var()) {
      auto it = s.find(x.name());
      if (it == s.end() || open.count(it->first)) return deliver(x, nullptr);
      auto m = memo.find(it->first);
      if (m != memo.end()) return deliver(m->second, nullptr);
      key = &it->first;
      w = walk_ptr(it->second, s);
    }
    if (!w->is_con() || w->children().empty() || !w->has_var()) return deliver(*w, key);
    if (key) open.insert(*key);
    stack.push_back(Frame{*w, 0, {}, false, key});
    stack.back().kids.reserve(w->children().size());
  };
  start(t);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.t.children().size()) {
      Term c = f.t.children()[f.next++];
      start(c);
      continue;
    }
    Frame fin = std::move(stack.back());
    stack.pop_back();
    if (fin.key) open.erase(*fin.key);
    if (fin.changed) deliver(Term::con(fin.t.label(), std::move(fin.kids)), fin.key);
    else deliver(std::move(fin.t), fin.key);
  }
  return done;
}

bool occurs(std::string_view name, const Term& t, const Substitution& s) {
  std::vector<const Term*> stack{&t};
  std::unordered_set<std::string_view> seen;  // bound variables already explored
  while (!stack.empty()) {
    const Term* cur = stack.back();
    stack.pop_back();
    if (!cur->has_var()) continue;
    if (cur->is_var() && !s.empty()) {
      auto it = s.find(cur->name());
      if (it != s.end()) {
        if (!seen.insert(it->first).second) continue;
        cur = walk_ptr(it->second, s);
        if (!cur->has_var()) continue;
      }
    }
    if (cur->is_var()) {
      if (cur->name() == name) return true;
    } else {
      const auto& kids = cur->children();
      for (size_t i = kids.size(); i-- > 0;)
        if (kids[i].has_var()) stack.push_back(&kids[i]);
    }
  }
  return false;
}

bool unify(const Term& a, const Term& b, Substitution& s, bool occurs_check) {
  // Pairs still to unify, left to right. Children are held by value: a
  // binding made along the way may rehash the substitution.
  std::vector<std::pair<Term, Term>> stack;
  stack.emplace_back(a, b);
  while (!stack.empty()) {
    auto [x, y] = std::move(stack.back());
    stack.pop_back();
    Term wa = walk(x, s);
    Term wb = walk(y, s);
    if (wa.is_top() || wb.is_top()) continue;
    if (wa.is_var()) {
      if (wb.is_var() && wb.name() == wa.name()) continue;
      if (occurs_check && occurs(wa.name(), wb, s)) return false;
      s.insert_or_assign(wa.name(), std::move(wb));
      continue;
    }
    if (wb.is_var()) {
      if (occurs_check && occurs(wb.name(), wa, s)) return false;
      s.insert_or_assign(wb.name(), std::move(wa));
      continue;
    }
    if (wa.is_leaf() != wb.is_leaf()) return false;
    if (wa.is_leaf()) {
      const pattern::Pattern& pa = wa.pattern();
      const pattern::Pattern& pb = wb.pattern();
      // Two literals kept as text share a word when they are the same text.
      if (pa.literal_text() && pb.literal_text()) {
        if (*pa.literal_text() != *pb.literal_text()) return false;
        continue;
      }
      if (!leaves_overlap(pa.regex(), pb.regex())) return false;
      continue;
    }
    // Two equal constructors without leaves and variables unify trivially.
    if (wa.same_node(wb) && !wa.has_var() && !wa.has_leaf()) continue;
    if (wa.label() != wb.label() || wa.children().size() != wb.children().size()) return false;
    const auto& ka = wa.children();
    const auto& kb = wb.children();
    for (size_t i = ka.size(); i-- > 0;) stack.emplace_back(ka[i], kb[i]);
  }
  return true;
}

bool contains_var(const Term& t) { return t.has_var(); }

Term substitute(const Term& t, const Substitution& m) {
  if (m.empty() || !t.has_var()) return t;
  return detail::rebuild(t, [&](const Term& x) -> Term {
    if (!x.is_var()) return x;
    auto it = m.find(x.name());
    return it == m.end() ? x : it->second;
  });
}

}  // namespace tavrel::typing::term
