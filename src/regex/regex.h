// The regular-expression value: an immutable tree over Unicode scalar
// values with seven node kinds. Nodes are shared between copies (a copy is
// O(1)), but every observable operation is structural: equality compares
// trees, the hash is structural, and nothing is ever simplified implicitly.
// Every walk over a tree is iterative, so a literal of a million characters
// (a left chain a million deep) is safe to copy, compare, hash, show and free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace tavrel::regex {

class Compiled;

// The largest automaton_weight a pattern or a derivative may have: a
// larger automaton takes seconds to build and to step, and hundreds of MB.
inline constexpr uint32_t kMaxAutomatonWeight = uint32_t{1} << 22;

// Ordinals are part of the structural hash.
enum class Kind : uint8_t { Empty = 0, Epsilon = 1, Char = 2, Range = 3, Concat = 4, Union = 5, Star = 6 };

class Regex {
 public:
  // The empty language.
  Regex() noexcept;
  Regex(const Regex& other) noexcept;
  Regex(Regex&& other) noexcept;
  Regex& operator=(const Regex& other) noexcept;
  Regex& operator=(Regex&& other) noexcept;
  ~Regex();

  // Constructors: exactly the node asked for, never simplified.
  static Regex empty();
  static Regex epsilon();
  static Regex chr(char32_t c);
  static Regex range(char32_t lo, char32_t hi);
  static Regex cat(Regex a, Regex b);
  static Regex or_(Regex a, Regex b);  // `or` is a C++ keyword
  static Regex star(Regex r);
  // Concat(copy of r, Star(r)).
  static Regex plus(Regex r);
  // Left-nested chain of Char for a UTF-8 text; Epsilon for "".
  static Regex literal(std::string_view text);
  // literal(text).hash(), without building the tree.
  static size_t literal_hash(std::string_view text) noexcept;
  // Left fold of or_; Empty for no items.
  static Regex union_many(std::vector<Regex> items);
  // n copies of r joined by cat, starting from Epsilon.
  static Regex repeat(Regex r, uint64_t n);

  // Pattern text (regex-syntax 0.8 default dialect) to a tree, or the
  // parser's message. Defined with the pattern parser.
  static Result<Regex> from_str(std::string_view pattern);

  // The text an all-Char Concat tree (or a lone Char) spells.
  std::optional<std::string> literal_value() const;

  // Readable text: "∅", "ε", the character, "[{}-{}]", "{}{}", "({}|{})", "{}*".
  std::string to_string() const;

  Kind kind() const noexcept;
  // Char: the character.
  char32_t ch() const noexcept;
  // Range: the bounds.
  char32_t lo() const noexcept;
  char32_t hi() const noexcept;
  // Concat and Union: the children. Star: child() (also left()).
  const Regex& left() const noexcept;
  const Regex& right() const noexcept;
  const Regex& child() const noexcept { return left(); }

  bool is(Kind k) const noexcept { return kind() == k; }

  // Structural equality and a structural hash consistent with it.
  bool operator==(const Regex& other) const noexcept;
  bool operator!=(const Regex& other) const noexcept { return !(*this == other); }
  size_t hash() const noexcept;

  // True when both values share the same node (implies equality).
  bool same_node(const Regex& other) const noexcept { return node_ == other.node_; }
  // Identity of the node, for per-call memo tables keyed on shared nodes.
  const void* node_id() const noexcept { return node_; }
  // Number of handles (values and parent nodes) holding this node. A node
  // held once is reached by a single path from any tree that contains it.
  size_t use_count() const noexcept;

  // Cached per node at construction: whether the empty text is in the
  // language (regex::ops::is_nullable), and the structural emptiness test
  // of regex::ops::is_empty.
  bool nullable() const noexcept;
  bool structurally_empty() const noexcept;
  // True when regex::ops::simplify is known to return this tree unchanged
  // (it may be a fixed point even when this is false).
  bool known_simplified() const noexcept;
  // A Char, a Range, or a Union whose leaves are all Char or Range.
  bool is_class() const noexcept;
  // Nodes of the tree with every class node counted as one, each
  // occurrence of a shared subtree counted (the size of its automaton);
  // cached at construction, saturating at UINT32_MAX.
  uint32_t automaton_weight() const noexcept;
  // For a class: whether some leaf matches c (a Range numerically). Binary
  // search in an interval table built on the first call and kept with the
  // node (thread-safe).
  bool class_contains(char32_t c) const;
  // For a class: its sorted, merged intervals (the table above).
  const std::vector<std::pair<char32_t, char32_t>>& class_ranges() const;

  // The compiled automata of this value (regex/compiled.h), built on the
  // first call and kept with the node, so copies share them; null when the
  // value is too large to compile. Thread-safe.
  const Compiled* compiled() const;

  // Whether some text is in both languages (regex/dfa.cpp).
  bool has_intersection(const Regex& other) const;
  static bool has_intersection(const Regex& a, const Regex& b) { return a.has_intersection(b); }

  // Number of nodes in the tree (shared subtrees counted once per path).
  // Saturates at SIZE_MAX.
  size_t tree_size() const noexcept;

  struct Node;

 private:
  explicit Regex(Node* n) noexcept : node_(n) {}
  static void release(Node* n) noexcept;
  Node* node_;
};

struct RegexHash {
  size_t operator()(const Regex& r) const noexcept { return r.hash(); }
};

}  // namespace tavrel::regex
