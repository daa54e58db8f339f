// Term nodes: reference-counted, immutable, with the structural hash and two
// summary flags (contains a variable, contains a leaf) cached at
// construction. Freeing, equality, printing and every operation that follows
// the tree use explicit stacks, so terms nested a million deep are safe.
#include "typing/term.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <unordered_set>
#include <utility>

#include "support/text.h"

namespace tavrel::typing::term {

namespace {

std::optional<std::string> literal_text(const regex::Regex& r) {
  if (r.is(regex::Kind::Epsilon)) return std::string();
  return r.literal_value();
}

// Whether two leaf languages share a word. Literal leaves (the common case)
// compare their texts; other pairs go to the automaton test, whose answers
// are remembered in a small direct-mapped table per thread.
bool leaves_overlap(const regex::Regex& a, const regex::Regex& b) {
  if (a.is(regex::Kind::Empty) || b.is(regex::Kind::Empty)) return false;
  if (auto la = literal_text(a)) {
    if (auto lb = literal_text(b)) return *la == *lb;
  }
  struct Slot {
    regex::Regex a, b;
    bool value = false;
    bool used = false;
  };
  constexpr size_t kSlots = 1024;
  thread_local std::vector<Slot> table(kSlots);
  size_t h = a.hash() * 0x9E3779B97F4A7C15ULL ^ (b.hash() + 0x632BE59BD9B4E019ULL);
  Slot& slot = table[(h ^ (h >> 29)) & (kSlots - 1)];
  if (slot.used && slot.a == a && slot.b == b) return slot.value;
  bool value = a.has_intersection(b);
  slot.a = a;
  slot.b = b;
  slot.value = value;
  slot.used = true;
  return value;
}

}  // namespace

struct Term::Node {
  std::atomic<uint32_t> refs{1};
  Kind kind = Kind::Var;
  bool immortal = false;
  bool has_var = false;   // some variable (the top type included) below
  bool has_leaf = false;  // some leaf below
  size_t hash = 0;
  std::string text;  // Var: the name; Con: the label
  std::vector<Term> children;
  pattern::Pattern pat;
};

namespace {

inline size_t mix(size_t h, uint64_t v) {
  uint64_t x = h ^ (v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2));
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  return static_cast<size_t>(x);
}

inline size_t str_hash(std::string_view s) { return std::hash<std::string_view>{}(s); }

size_t var_hash(std::string_view name) { return mix(mix(0, 0), str_hash(name)); }

Term::Node* top_node() {
  static Term::Node* n = [] {
    auto* t = new Term::Node;
    t->immortal = true;
    t->kind = Term::Kind::Var;
    t->has_var = true;
    t->text = std::string(kTop);
    t->hash = var_hash(kTop);
    return t;
  }();
  return n;
}

const std::vector<Term>& no_children() {
  static const std::vector<Term>* v = new std::vector<Term>();
  return *v;
}

const pattern::Pattern& no_pattern() {
  static const pattern::Pattern* p = new pattern::Pattern{};
  return *p;
}

}  // namespace

// Drops one reference; nodes whose count reaches zero are freed without
// recursion by moving their children onto an explicit stack.
void Term::release(Node* n) noexcept {
  if (!n || n->immortal) return;
  if (n->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  std::vector<Node*> stack{n};
  while (!stack.empty()) {
    Node* cur = stack.back();
    stack.pop_back();
    for (Term& child : cur->children) {
      Node* c = std::exchange(child.node_, nullptr);
      if (c && !c->immortal && c->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) stack.push_back(c);
    }
    delete cur;
  }
}

namespace {
inline void retain(Term::Node* n) {
  if (n && !n->immortal) n->refs.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

Term::Term() : node_(top_node()) {}
Term::Term(const Term& o) noexcept : node_(o.node_) { retain(node_); }
Term::Term(Term&& o) noexcept : node_(std::exchange(o.node_, top_node())) {}
Term& Term::operator=(const Term& o) noexcept {
  if (node_ != o.node_) {
    retain(o.node_);
    release(std::exchange(node_, o.node_));
  }
  return *this;
}
Term& Term::operator=(Term&& o) noexcept {
  if (this != &o) release(std::exchange(node_, std::exchange(o.node_, top_node())));
  return *this;
}
Term::~Term() { release(node_); }

Term Term::var(std::string name) {
  if (name == kTop) return Term(top_node());
  auto* n = new Node;
  n->kind = Kind::Var;
  n->has_var = true;
  n->hash = var_hash(name);
  n->text = std::move(name);
  return Term(n);
}

Term Term::con(std::string label, std::vector<Term> children) {
  auto* n = new Node;
  n->kind = Kind::Con;
  size_t h = mix(mix(mix(0, 1), str_hash(label)), children.size());
  for (const Term& c : children) {
    h = mix(h, c.node_->hash);
    n->has_var |= c.node_->has_var;
    n->has_leaf |= c.node_->has_leaf;
  }
  n->hash = h;
  n->text = std::move(label);
  n->children = std::move(children);
  return Term(n);
}

Term Term::leaf(pattern::Pattern p) {
  auto* n = new Node;
  n->kind = Kind::Leaf;
  n->has_leaf = true;
  n->hash = mix(mix(0, 2), p.hash());
  n->pat = std::move(p);
  return Term(n);
}

Term::Kind Term::kind() const noexcept { return node_->kind; }
bool Term::is_top() const noexcept { return node_ == top_node() || (node_->kind == Kind::Var && node_->text == kTop); }
const std::string& Term::name() const noexcept { return node_->text; }
const std::string& Term::label() const noexcept { return node_->text; }
const std::vector<Term>& Term::children() const noexcept {
  return node_->kind == Kind::Con ? node_->children : no_children();
}
const pattern::Pattern& Term::pattern() const noexcept { return node_->kind == Kind::Leaf ? node_->pat : no_pattern(); }
size_t Term::hash() const noexcept { return node_->hash; }
bool Term::has_var() const noexcept { return node_->has_var; }
bool Term::has_leaf() const noexcept { return node_->has_leaf; }

bool Term::operator==(const Term& o) const noexcept {
  std::vector<std::pair<const Node*, const Node*>> stack{{node_, o.node_}};
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    if (x == y) continue;
    if (x->hash != y->hash || x->kind != y->kind) return false;
    switch (x->kind) {
      case Kind::Var:
        if (x->text != y->text) return false;
        break;
      case Kind::Leaf:
        if (!(x->pat == y->pat)) return false;
        break;
      case Kind::Con:
        if (x->text != y->text || x->children.size() != y->children.size()) return false;
        for (size_t i = x->children.size(); i-- > 0;) stack.push_back({x->children[i].node_, y->children[i].node_});
        break;
    }
  }
  return true;
}

std::string Term::to_string() const {
  std::string out;
  // A node to print, or (node null) a literal piece.
  struct Step {
    const Node* node;
    const char* text;
  };
  std::vector<Step> stack{{node_, nullptr}};
  while (!stack.empty()) {
    Step s = stack.back();
    stack.pop_back();
    if (!s.node) {
      out += s.text;
      continue;
    }
    const Node* n = s.node;
    switch (n->kind) {
      case Kind::Var: {
        out += '?';
        size_t cut = n->text.find('#');
        out.append(n->text, 0, cut == std::string::npos ? n->text.size() : cut);
        break;
      }
      case Kind::Leaf: out += n->pat.to_string(); break;
      case Kind::Con:
        out += n->text;
        out += '(';
        stack.push_back({nullptr, ")"});
        for (size_t i = n->children.size(); i-- > 0;) {
          stack.push_back({n->children[i].node_, nullptr});
          if (i > 0) stack.push_back({nullptr, ", "});
        }
        break;
    }
  }
  return out;
}

std::vector<std::string_view> Term::vars() const {
  std::vector<std::string_view> out;
  if (!node_->has_var) return out;
  std::vector<const Node*> stack{node_};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->kind == Kind::Var) {
      out.emplace_back(n->text);
    } else if (n->kind == Kind::Con) {
      for (size_t i = n->children.size(); i-- > 0;)
        if (n->children[i].node_->has_var) stack.push_back(n->children[i].node_);
    }
  }
  return out;
}

namespace {

// Rebuilds a term bottom-up with `leaf_fn` deciding the replacement of each
// variable (other nodes are passed to it too but must come back as they
// are); subterms without variables and constructors whose children all come
// back unchanged keep their node. Children are visited left to right, depth first.
template <class F>
Term rebuild(const Term& root, F&& leaf_fn) {
  struct Frame {
    Term t;
    size_t next = 0;
    std::vector<Term> kids;
    bool changed = false;
  };
  std::vector<Frame> stack;
  Term done;
  auto deliver = [&](Term v) {
    if (stack.empty()) {
      done = std::move(v);
      return;
    }
    Frame& f = stack.back();
    if (!v.same_node(f.t.children()[f.kids.size()])) f.changed = true;
    f.kids.push_back(std::move(v));
  };
  auto start = [&](const Term& t) {
    if (t.is_con() && !t.children().empty() && t.has_var()) {
      stack.push_back(Frame{t, 0, {}, false});
      stack.back().kids.reserve(t.children().size());
    } else {
      deliver(leaf_fn(t));
    }
  };
  start(root);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.t.children().size()) {
      const Term& c = f.t.children()[f.next++];
      start(c);
      continue;
    }
    Frame fin = std::move(stack.back());
    stack.pop_back();
    if (fin.changed) deliver(Term::con(fin.t.label(), std::move(fin.kids)));
    else deliver(std::move(fin.t));
  }
  return done;
}

}  // namespace

Term Term::freshen(size_t start) const {
  std::unordered_map<std::string_view, Term> renamed;
  size_t counter = start;
  return rebuild(*this, [&](const Term& t) -> Term {
    if (!t.is_var()) return t;
    auto it = renamed.find(t.name());
    if (it != renamed.end()) return it->second;
    Term v = var(t.name() + "%" + std::to_string(counter++));
    renamed.emplace(t.name(), v);
    return v;
  });
}

// ---------------------------------------------------------------------------
// Substitutions

namespace {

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
      if (!leaves_overlap(wa.pattern().regex, wb.pattern().regex)) return false;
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
  return rebuild(t, [&](const Term& x) -> Term {
    if (!x.is_var()) return x;
    auto it = m.find(x.name());
    return it == m.end() ? x : it->second;
  });
}

size_t Evidence::hash() const {
  size_t h = mix(0, eqs.size());
  for (const auto& [name, t] : eqs) h = mix(mix(h, str_hash(name)), t.hash());
  return mix(h, ty.hash());
}

}  // namespace tavrel::typing::term

namespace tavrel::typing::pattern {

Pattern Pattern::raw(std::string_view text) {
  std::string_view t = support::text::trim(text);
  if (t.size() > 1 && t.front() == '\'' && t.back() == '\'') t = t.substr(1, t.size() - 2);
  return Pattern{regex::Regex::literal(t)};
}

std::string Pattern::to_string() const {
  if (auto lit = regex.literal_value()) return *lit;
  return regex.to_string();
}

}  // namespace tavrel::typing::pattern
