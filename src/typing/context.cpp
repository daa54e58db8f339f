// Contexts as persistent AVL trees with path copying: nodes are never
// changed once built, so every context that shares a subtree keeps seeing
// it as it was. Each node caches a polynomial hash of its subtree's entries
// in order, which composes from the children in O(1).
#include "typing/context.h"

#include <algorithm>
#include <functional>

namespace tavrel::typing::context {

namespace {

using NodePtr = std::shared_ptr<const Context::Node>;

constexpr uint64_t kBase = 0x100000001B3ULL * 2 + 1;

inline uint64_t mix(uint64_t h, uint64_t v) {
  uint64_t x = h ^ (v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2));
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  return x;
}

inline uint64_t entry_hash(std::string_view name, const term::Term& t) {
  return mix(mix(0x51ED27, std::hash<std::string_view>{}(name)), t.hash());
}

inline size_t size_of(const NodePtr& n) { return n ? n->size : 0; }
inline uint32_t height_of(const NodePtr& n) { return n ? n->height : 0; }
inline uint64_t poly_of(const NodePtr& n) { return n ? n->poly : 0; }
inline uint64_t pow_of(const NodePtr& n) { return n ? n->pow : 1; }

NodePtr make(std::string name, term::Term t, NodePtr left, NodePtr right) {
  auto n = std::make_shared<Context::Node>();
  uint64_t e = entry_hash(name, t);
  n->size = size_of(left) + 1 + size_of(right);
  n->height = std::max(height_of(left), height_of(right)) + 1;
  // poly = L + B^|L| * (e + B * R);  pow = B^(|L| + 1 + |R|)
  n->poly = poly_of(left) + pow_of(left) * (e + kBase * poly_of(right));
  n->pow = pow_of(left) * kBase * pow_of(right);
  n->name = std::move(name);
  n->term = std::move(t);
  n->left = std::move(left);
  n->right = std::move(right);
  return n;
}

NodePtr with_children(const NodePtr& n, NodePtr left, NodePtr right) {
  return make(n->name, n->term, std::move(left), std::move(right));
}

NodePtr balance(const NodePtr& n, NodePtr left, NodePtr right) {
  int diff = static_cast<int>(height_of(left)) - static_cast<int>(height_of(right));
  if (diff > 1) {
    if (height_of(left->left) < height_of(left->right)) {
      const NodePtr& lr = left->right;
      return with_children(lr, with_children(left, left->left, lr->left), with_children(n, lr->right, right));
    }
    return with_children(left, left->left, with_children(n, left->right, right));
  }
  if (diff < -1) {
    if (height_of(right->right) < height_of(right->left)) {
      const NodePtr& rl = right->left;
      return with_children(rl, with_children(n, left, rl->left), with_children(right, rl->right, right->right));
    }
    return with_children(right, with_children(n, left, right->left), right->right);
  }
  return with_children(n, std::move(left), std::move(right));
}

// Recursion depth is the tree height, at most about 1.44 log2(n).
NodePtr insert(const NodePtr& n, std::string& name, term::Term& t) {
  if (!n) return make(std::move(name), std::move(t), nullptr, nullptr);
  int c = std::string_view(name).compare(n->name);
  if (c == 0) return make(std::move(name), std::move(t), n->left, n->right);
  if (c < 0) return balance(n, insert(n->left, name, t), n->right);
  return balance(n, n->left, insert(n->right, name, t));
}

}  // namespace

Context Context::from(std::vector<Entry> entries) {
  Context c;
  for (auto& [name, t] : entries) c = c.shadow(std::move(name), std::move(t));
  return c;
}

size_t Context::size() const { return size_of(root_); }

size_t Context::hash() const { return static_cast<size_t>(mix(poly_of(root_), size_of(root_))); }

std::vector<Context::Entry> Context::entries() const {
  std::vector<Entry> out;
  out.reserve(size());
  for_each([&](const std::string& name, const term::Term& t) { out.emplace_back(name, t); });
  return out;
}

const term::Term* Context::lookup(std::string_view name) const {
  const Node* n = root_.get();
  while (n) {
    int c = name.compare(n->name);
    if (c == 0) return &n->term;
    n = (c < 0 ? n->left : n->right).get();
  }
  return nullptr;
}

const term::Term* Context::lookup_starts_with(std::string_view prefix) const {
  // The smallest name not below the prefix; it has the prefix if any does.
  const Node* best = nullptr;
  const Node* n = root_.get();
  while (n) {
    if (std::string_view(n->name) >= prefix) {
      best = n;
      n = n->left.get();
    } else {
      n = n->right.get();
    }
  }
  if (!best || !std::string_view(best->name).starts_with(prefix)) return nullptr;
  return &best->term;
}

Context Context::shadow(std::string name, term::Term t) const { return Context(insert(root_, name, t)); }

bool Context::operator==(const Context& o) const {
  if (root_ == o.root_) return true;
  if (size() != o.size() || poly_of(root_) != poly_of(o.root_)) return false;
  // In-order walk of both trees side by side; shapes may differ.
  std::vector<const Node*> a, b;
  const Node* x = root_.get();
  const Node* y = o.root_.get();
  while (true) {
    if (x == y) x = y = nullptr;  // the same subtree at the same position
    while (x) {
      a.push_back(x);
      x = x->left.get();
    }
    while (y) {
      b.push_back(y);
      y = y->left.get();
    }
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    x = a.back();
    y = b.back();
    a.pop_back();
    b.pop_back();
    if (x == y) {  // a shared subtree: equal entries
      // Both walks skip the whole subtree, including its right part.
      x = nullptr;
      y = nullptr;
      continue;
    }
    if (x->name != y->name || x->term != y->term) return false;
    x = x->right.get();
    y = y->right.get();
  }
}

std::string Context::to_string() const {
  std::string out = "{";
  bool first = true;
  for_each([&](const std::string& name, const term::Term& t) {
    if (!first) out += ", ";
    first = false;
    out += name;
    out += ": ";
    out += t.to_string();
  });
  out += "}";
  return out;
}

Context ContextTransition::apply_to(const Context& ctx) const {
  Context out = ctx;
  for (const auto& [name, t] : bindings) out = out.shadow(name, t);
  return out;
}

size_t ContextTransition::hash() const {
  uint64_t h = mix(1, bindings.size());
  for (const auto& [name, t] : bindings) h = mix(h, entry_hash(name, t));
  return static_cast<size_t>(h);
}

}  // namespace tavrel::typing::context
