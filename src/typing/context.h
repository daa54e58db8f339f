// Typing contexts: immutable maps from names to terms, ordered by the bytes
// of the names, and the context transitions that a node hands its parent.
// A context shares its entries between copies (a copy is O(1)) and caches
// its hash, so contexts are cheap to intern and compare.
#pragma once

#include <cstddef>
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

  // Entries in ascending byte order of their names.
  const std::vector<Entry>& entries() const;
  size_t size() const { return entries().size(); }
  bool empty() const { return entries().empty(); }

  bool operator==(const Context& o) const;
  bool operator!=(const Context& o) const { return !(*this == o); }
  size_t hash() const { return rep_ ? rep_->hash : empty_hash(); }

  std::string to_string() const;  // "{x: int, y: ?a}"

 private:
  struct Rep {
    std::vector<Entry> entries;
    size_t hash = 0;
  };
  static size_t empty_hash();
  static Context make(std::vector<Entry> sorted);
  std::shared_ptr<const Rep> rep_;  // null: empty
};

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
