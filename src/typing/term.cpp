// Term nodes: reference-counted, immutable, with the structural hash and two
// summary flags (contains a variable, contains a leaf) cached at
// construction. Freeing, equality, printing and every operation that follows
// the tree use explicit stacks, so terms nested a million deep are safe.
#include "typing/term.h"

#include <atomic>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "support/hash.h"
#include "typing/rebuild.h"

namespace tavrel::typing::term {

struct Term::Node {
  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node() {
    for (uint32_t i = 0; i < count; ++i) kids[i].~Term();
    if (kids != inline_kids()) ::operator delete(kids);
  }

  std::atomic<uint32_t> refs{1};
  Kind kind = Kind::Var;
  bool immortal = false;
  bool has_var = false;   // some variable (the top type included) below
  bool has_leaf = false;  // some leaf below
  uint32_t count = 0;     // Con: children
  size_t hash = 0;
  std::string text;  // Var: the name; Con: the label
  pattern::Pattern pat;
  // Con: the children, in the node itself when they are few (most
  // constructors take one or two), else in one block of their own.
  Term* kids = nullptr;
  static constexpr size_t kInline = 2;
  alignas(Term) std::byte inline_[kInline * sizeof(Term)];

  Term* inline_kids() noexcept { return reinterpret_cast<Term*>(inline_); }
  std::span<Term> children() noexcept { return {kids, count}; }
  // Takes the terms of `from`, which is left holding empty values.
  void take_children(std::vector<Term>& from) {
    const size_t n = from.size();
    if (n > UINT32_MAX) throw std::length_error("too many children");
    Term* to = n <= kInline ? inline_kids() : static_cast<Term*>(::operator new(n * sizeof(Term)));
    for (size_t i = 0; i < n; ++i) new (&to[i]) Term(std::exchange(from[i].node_, nullptr));
    kids = to;
    count = static_cast<uint32_t>(n);
  }
};

namespace {

using support::hash::mix;
using support::hash::str_hash;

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

const pattern::Pattern& no_pattern() {
  static const pattern::Pattern* p = new pattern::Pattern{};
  return *p;
}

}  // namespace

namespace {
// Drops one reference; true when it was the last. The holder of the only
// reference skips the atomic write: no other thread can reach the node.
inline bool drop(Term::Node* n) noexcept {
  return n->refs.load(std::memory_order_acquire) == 1 || n->refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
}
}  // namespace

// Drops one reference; nodes whose count reaches zero are freed without
// recursion by moving their children onto an explicit stack. Most frees
// take no child with them, so the stack is only allocated when one does.
void Term::release(Node* n) noexcept {
  if (!n || n->immortal || !drop(n)) return;
  std::vector<Node*> stack;
  for (Node* cur = n;;) {
    for (Term& child : cur->children()) {
      Node* c = std::exchange(child.node_, nullptr);
      if (c && !c->immortal && drop(c)) stack.push_back(c);
    }
    cur->count = 0;  // all taken
    delete cur;
    if (stack.empty()) return;
    cur = stack.back();
    stack.pop_back();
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
  try {
    n->take_children(children);
  } catch (...) {
    delete n;
    throw;
  }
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
std::span<const Term> Term::children() const noexcept {
  if (node_->kind != Kind::Con) return {};
  return {node_->kids, node_->count};
}
const pattern::Pattern& Term::pattern() const noexcept { return node_->kind == Kind::Leaf ? node_->pat : no_pattern(); }
size_t Term::hash() const noexcept { return node_->hash; }
bool Term::has_var() const noexcept { return node_->has_var; }
bool Term::has_leaf() const noexcept { return node_->has_leaf; }

bool Term::operator==(const Term& o) const noexcept {
  // Shared nodes and differing hashes decide most comparisons before any
  // walk (an interned value found again is usually the same node).
  if (node_ == o.node_) return true;
  if (node_->hash != o.node_->hash || node_->kind != o.node_->kind) return false;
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
        if (x->text != y->text || x->count != y->count) return false;
        for (size_t i = x->count; i-- > 0;) stack.push_back({x->kids[i].node_, y->kids[i].node_});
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
        for (size_t i = n->count; i-- > 0;) {
          stack.push_back({n->kids[i].node_, nullptr});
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
      for (size_t i = n->count; i-- > 0;)
        if (n->kids[i].node_->has_var) stack.push_back(n->kids[i].node_);
    }
  }
  return out;
}

Term Term::freshen(size_t start) const {
  std::unordered_map<std::string_view, Term> renamed;
  size_t counter = start;
  return detail::rebuild(*this, [&](const Term& t) -> Term {
    if (!t.is_var()) return t;
    auto it = renamed.find(t.name());
    if (it != renamed.end()) return it->second;
    Term v = var(t.name() + "%" + std::to_string(counter++));
    renamed.emplace(t.name(), v);
    return v;
  });
}

}  // namespace tavrel::typing::term
