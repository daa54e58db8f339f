// Typing contexts: immutable maps from names to terms, ordered by the bytes
// of the names, and the context transitions that a node hands its parent.
// A context is a persistent balanced tree: copies are O(1), shadowing copies
// one path (O(log n)), and the order-sensitive hash is kept per subtree, so
// contexts stay cheap to build, intern and compare however many names the
// input declares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "typing/term.h"

namespace tavrel::typing::context {

class Context {
 public:
  using Entry = std::pair<std::string, term::Term>;

  Context() = default;  // empty
  // From any list of bindings; a later entry for a name wins.
  static Context from(std::vector<Entry> entries);

  // The term bound to exactly `name`, or null. Points into the context.
  const term::Term* lookup(std::string_view name) const;
  // The term of the smallest name (byte order) that begins with `prefix`,
  // or null. The empty prefix finds the first entry.
  const term::Term* lookup_starts_with(std::string_view prefix) const;
  // A copy with `name` bound to `t`, replacing an earlier binding.
  Context shadow(std::string name, term::Term t) const;

  // Entries in ascending byte order of their names (a copy).
  std::vector<Entry> entries() const;
  // Calls f(name, term) for every entry in ascending name order.
  template <class F>
  void for_each(F&& f) const;
  size_t size() const;
  bool empty() const { return root_ == nullptr; }

  bool operator==(const Context& o) const;
  bool operator!=(const Context& o) const { return !(*this == o); }
  size_t hash() const;

  std::string to_string() const;  // "{x: int, y: ?a}"

  struct Node;

 private:
  explicit Context(std::shared_ptr<const Node> root) : root_(std::move(root)) {}
  std::shared_ptr<const Node> root_;  // null: empty
};

struct Context::Node {
  std::string name;
  term::Term term;
  std::shared_ptr<const Node> left, right;
  size_t size = 1;
  uint32_t height = 1;
  uint64_t poly = 0;  // order-sensitive hash of the subtree's entries
  uint64_t pow = 0;   // the hash base to the power `size`
};

template <class F>
void Context::for_each(F&& f) const {
  std::vector<const Node*> stack;
  const Node* cur = root_.get();
  while (cur || !stack.empty()) {
    while (cur) {
      stack.push_back(cur);
      cur = cur->left.get();
    }
    cur = stack.back();
    stack.pop_back();
    f(cur->name, cur->term);
    cur = cur->right.get();
  }
}

struct ContextHash {
  size_t operator()(const Context& c) const { return c.hash(); }
};

// Bindings in the order a node's rule produced them; applied by shadowing
// each pair in turn, so a later pair for a name wins.
struct ContextTransition {
  std::vector<std::pair<std::string, term::Term>> bindings;

  Context apply_to(const Context& ctx) const;
  bool operator==(const ContextTransition& o) const { return bindings == o.bindings; }
  size_t hash() const;
};

struct ContextTransitionHash {
  size_t operator()(const ContextTransition& t) const { return t.hash(); }
};

}  // namespace tavrel::typing::context
