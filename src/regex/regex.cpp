// Regex nodes: reference-counted, immutable, with the structural hash
// cached at construction. Freeing, equality and the readable text walk the
// tree with explicit stacks.
#include "regex/regex.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

#include "regex/compiled.h"
#include "regex/utf8.h"
#include "support/hash.h"

namespace tavrel::regex {

// The one shared, immutable node behind every Regex handle. The factory functions fill every
// cached field before wrapping the node, and nothing writes them afterwards. The two lazily built
// caches are the exception and are published with compare-and-swap.
struct Regex::Node {
  // Starts at 1 because the private Regex(Node*) constructor adopts the new node without retaining
  // it.
  std::atomic<uint32_t> refs{1};
  Kind kind;
  bool nullable = false;   // cached: the empty text is in the language
  bool empty = false;      // cached: structural emptiness
  // Defaults to true, so the leaf kinds count as fixed points; binary and star compute it from
  // their children.
  bool simplified = true;  // cached: known fixed point of simplification
  bool is_class = false;   // Char, Range, or a Union of classes
  // Immortal nodes (the shared Empty and Epsilon) are never freed.
  bool immortal = false;
  char32_t a = 0;       // Char: the character; Range: low
  char32_t b = 0;       // Range: high
  // A leaf or a whole class counts as one automaton node; binary leaves a class Union at 1.
  uint32_t weight = 1;  // automaton_weight(), saturating
  size_t hash = 0;
  // Leaves keep null children here (see the constructor). That is the only place a Regex holds a
  // null node, and release and tree_size test for it.
  Regex left;   // Concat, Union, Star
  Regex right;  // Concat, Union
  // Classes: sorted, merged intervals, built on the first membership test.
  std::atomic<const std::vector<std::pair<char32_t, char32_t>>*> table{nullptr};
  // Built on the first compiled() call; kNotCompiled when too large.
  std::atomic<Compiled*> compiled{nullptr};

  // The children start null rather than Empty, so a leaf holds no references and release skips it
  // at once.
  explicit Node(Kind k) : kind(k), left(nullptr), right(nullptr) {}
  ~Node();
};

namespace {

// Marks a node whose value is too large to compile (never dereferenced).
Compiled* const kNotCompiled =
    reinterpret_cast<Compiled*>(alignof(std::max_align_t));  // NOLINT(performance-no-int-to-ptr)

}  // namespace

// Frees only the lazy caches; kNotCompiled is a marker and was never allocated. The children were
// already detached by release.
Regex::Node::~Node() {
  delete table.load(std::memory_order_acquire);
  Compiled* c = compiled.load(std::memory_order_acquire);
  if (c != kNotCompiled) delete c;
}

namespace {

using support::hash::mix;

// The hash mix(0, kind) is the value literal_hash returns for "". Release returns early on these
// nodes, so they are never deleted.
Regex::Node* make_immortal(Kind k) {
  auto* n = new Regex::Node(k);
  n->immortal = true;
  n->hash = mix(0, static_cast<uint64_t>(k));
  n->nullable = k == Kind::Epsilon;
  n->empty = k == Kind::Empty;
  return n;
}

// A function-local static, so it is created once even under concurrent first use.
Regex::Node* empty_node() {
  static Regex::Node* n = make_immortal(Kind::Empty);
  return n;
}

Regex::Node* epsilon_node() {
  static Regex::Node* n = make_immortal(Kind::Epsilon);
  return n;
}

// A relaxed increment is enough because the caller already holds a reference that keeps the node
// alive.
inline void retain(Regex::Node* n) {
  if (n) n->refs.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// Drops one reference; frees every node whose count reaches zero without
// recursing, by moving children out onto an explicit stack. A freed node
// with one child to free continues with it directly, so a left chain (a
// literal) is freed without allocating.
void Regex::release(Node* n) noexcept {
  if (!n || n->immortal) return;
  // acq_rel makes the thread that frees the node see every write made before other holders dropped
  // their references.
  if (n->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  std::vector<Node*> stack;
  for (Node* cur = n; cur;) {
    Node* next = nullptr;
    // When both children must be freed, the left one is parked and the right one taken next. For
    // the literal Concat(Concat(a,b),c), Concat(a,b) is parked, c is freed, then Concat(a,b) is
    // popped, so the stack holds at most one node.
    for (Regex* child : {&cur->left, &cur->right}) {
      // Nulling the child first means the child's Regex destructor sees null when cur is deleted,
      // so it does not recurse.
      Node* c = std::exchange(child->node_, nullptr);
      if (!c || c->immortal || c->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) continue;
      if (next) stack.push_back(next);
      next = c;
    }
    delete cur;
    // A node with no child to free resumes from the most recently parked node.
    if (!next && !stack.empty()) {
      next = stack.back();
      stack.pop_back();
    }
    cur = next;
  }
}

// A default-constructed value, and any moved-from value, holds the shared Empty node, so public
// handles are never null.
Regex::Regex() noexcept : node_(empty_node()) {}
Regex::Regex(const Regex& other) noexcept : node_(other.node_) { retain(node_); }
Regex::Regex(Regex&& other) noexcept : node_(std::exchange(other.node_, empty_node())) {}
Regex& Regex::operator=(const Regex& other) noexcept {
  if (node_ != other.node_) {
    // Retain comes before release because other may be reachable only through the node being
    // dropped. Releasing first could free it.
    retain(other.node_);
    release(std::exchange(node_, other.node_));
  }
  return *this;
}
Regex& Regex::operator=(Regex&& other) noexcept {
  if (this != &other) release(std::exchange(node_, std::exchange(other.node_, empty_node())));
  return *this;
}
Regex::~Regex() { release(node_); }

Regex Regex::empty() { return Regex(empty_node()); }
Regex Regex::epsilon() { return Regex(epsilon_node()); }

// The hash is mix(mix(0, Char), c), the same per-character value that literal_hash computes.
Regex Regex::chr(char32_t c) {
  auto* n = new Node(Kind::Char);
  n->a = c;
  n->is_class = true;
  n->hash = mix(mix(0, static_cast<uint64_t>(Kind::Char)), c);
  return Regex(n);
}

Regex Regex::range(char32_t lo, char32_t hi) {
  auto* n = new Node(Kind::Range);
  n->a = lo;
  n->b = hi;
  n->is_class = true;
  n->hash = mix(mix(mix(0, static_cast<uint64_t>(Kind::Range)), lo), hi);
  return Regex(n);
}

namespace {
// Both inputs fit in 32 bits, so the 64-bit sum cannot overflow; the +1 counts this node. For
// example, 3 and 4 give 8, and two UINT32_MAX values clamp to UINT32_MAX.
uint32_t weight_sum(uint64_t a, uint64_t b) {
  const uint64_t w = a + b + 1;
  return w > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(w);
}

Regex::Node* binary(Kind k, Regex a, Regex b) {
  auto* n = new Regex::Node(k);
  // The kind, then the left hash, then the right hash are mixed in order, so swapping the sides
  // generally changes the hash.
  n->hash = mix(mix(mix(0, static_cast<uint64_t>(k)), a.hash()), b.hash());
  if (k == Kind::Concat) {
    n->nullable = a.nullable() && b.nullable();
    n->empty = a.structurally_empty() || b.structurally_empty();
    // Matches simplify_cat: a side that is Empty or Epsilon would be rewritten, so such a Concat
    // is not a fixed point.
    n->simplified = a.known_simplified() && b.known_simplified() && !a.is(Kind::Empty) && !a.is(Kind::Epsilon) &&
                    !b.is(Kind::Empty) && !b.is(Kind::Epsilon);
  } else {
    n->nullable = a.nullable() || b.nullable();
    n->empty = a.structurally_empty() && b.structurally_empty();
    // Only a Union can become a class; a Concat keeps is_class false.
    n->is_class = a.is_class() && b.is_class();
    // Equal sides would merge; differing hashes prove the sides differ.
    n->simplified = a.known_simplified() && b.known_simplified() && !a.is(Kind::Empty) && !b.is(Kind::Empty) &&
                    a.hash() != b.hash();
  }
  // For example, (a|b)|c keeps weight 1, and cat of it with d weighs 1 + 1 + 1 = 3.
  if (!n->is_class) n->weight = weight_sum(a.automaton_weight(), b.automaton_weight());
  n->left = std::move(a);
  n->right = std::move(b);
  return n;
}
}  // namespace

Regex Regex::cat(Regex a, Regex b) { return Regex(binary(Kind::Concat, std::move(a), std::move(b))); }
Regex Regex::or_(Regex a, Regex b) { return Regex(binary(Kind::Union, std::move(a), std::move(b))); }

// Star adds only itself: its weight is the child's weight + 0 + 1.
Regex Regex::star(Regex r) {
  auto* n = new Node(Kind::Star);
  n->hash = mix(mix(0, static_cast<uint64_t>(Kind::Star)), r.hash());
  n->nullable = true;
  n->simplified = r.known_simplified() && !r.is(Kind::Empty) && !r.is(Kind::Epsilon);
  n->weight = weight_sum(r.automaton_weight(), 0);
  n->left = std::move(r);
  return Regex(n);
}

Regex Regex::plus(Regex r) {
  // Both sides hold the same node, so its use_count exceeds 1 and the post-order fold memoizes it.
  // automaton_weight counts it twice.
  Regex copy = r;
  return cat(std::move(copy), star(std::move(r)));
}

// The optional stays unset until the first character, because a default Regex is Empty. "abc"
// becomes cat(cat(a, b), c).
Regex Regex::literal(std::string_view text) {
  if (text.empty()) return epsilon();
  std::optional<Regex> acc;
  utf8::for_each(text, [&](char32_t c, size_t, size_t) {
    if (!acc) acc = chr(c);
    else acc = cat(std::move(*acc), chr(c));
  });
  return std::move(*acc);
}

// Mirrors chr and binary without allocating. For "ab", h = mix(mix(cat_seed, hash(a)), hash(b)),
// which is exactly what binary mixes for cat(chr a, chr b).
size_t Regex::literal_hash(std::string_view text) noexcept {
  // The hashes chr, cat and the shared Epsilon node give.
  if (text.empty()) return mix(0, static_cast<uint64_t>(Kind::Epsilon));
  const size_t char_seed = mix(0, static_cast<uint64_t>(Kind::Char));
  const size_t cat_seed = mix(0, static_cast<uint64_t>(Kind::Concat));
  size_t h = 0;
  bool first = true;
  utf8::for_each(text, [&](char32_t c, size_t, size_t) {
    const size_t ch = mix(char_seed, c);
    h = first ? ch : mix(mix(cat_seed, h), ch);
    first = false;
  });
  return h;
}

// A left fold: {x, y, z} gives or_(or_(x, y), z), and a single item is returned as it is.
Regex Regex::union_many(std::vector<Regex> items) {
  if (items.empty()) return empty();
  Regex acc = std::move(items[0]);
  for (size_t i = 1; i < items.size(); ++i) acc = or_(std::move(acc), std::move(items[i]));
  return acc;
}

// Unsimplified: repeat(r, 2) is cat(cat(ε, r), r), and n = 0 gives Epsilon. Every copy shares r's
// node.
Regex Regex::repeat(Regex r, uint64_t n) {
  Regex acc = epsilon();
  for (uint64_t i = 0; i < n; ++i) acc = cat(std::move(acc), r);
  return acc;
}

// Pushing right before left appends characters in reading order. Any other kind, Epsilon included,
// gives nullopt.
std::optional<std::string> Regex::literal_value() const {
  std::string out;
  std::vector<const Node*> stack{node_};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->kind == Kind::Concat) {
      stack.push_back(n->right.node_);
      stack.push_back(n->left.node_);
    } else if (n->kind == Kind::Char) {
      utf8::append(out, n->a);
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::string Regex::to_string() const {
  std::string out;
  // Either a node to print or a literal piece (when node is null).
  struct Step {
    const Node* node;
    const char* text;
  };
  // Text pieces are pushed in reverse, so "|" and ")" pop out between and after the children.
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
      case Kind::Empty: out += "∅"; break;
      case Kind::Epsilon: out += "ε"; break;
      case Kind::Char: utf8::append(out, n->a); break;
      case Kind::Range:
        out += '[';
        utf8::append(out, n->a);
        out += '-';
        utf8::append(out, n->b);
        out += ']';
        break;
      case Kind::Concat:
        stack.push_back({n->right.node_, nullptr});
        stack.push_back({n->left.node_, nullptr});
        break;
      case Kind::Union:
        out += '(';
        stack.push_back({nullptr, ")"});
        stack.push_back({n->right.node_, nullptr});
        stack.push_back({nullptr, "|"});
        stack.push_back({n->left.node_, nullptr});
        break;
      case Kind::Star:
        stack.push_back({nullptr, "*"});
        stack.push_back({n->left.node_, nullptr});
        break;
    }
  }
  return out;
}

Kind Regex::kind() const noexcept { return node_->kind; }
char32_t Regex::ch() const noexcept { return node_->a; }
char32_t Regex::lo() const noexcept { return node_->a; }
char32_t Regex::hi() const noexcept { return node_->b; }
const Regex& Regex::left() const noexcept { return node_->left; }
const Regex& Regex::right() const noexcept { return node_->right; }
size_t Regex::hash() const noexcept { return node_->hash; }
size_t Regex::use_count() const noexcept { return node_->refs.load(std::memory_order_relaxed); }
bool Regex::nullable() const noexcept { return node_->nullable; }
bool Regex::structurally_empty() const noexcept { return node_->empty; }
bool Regex::known_simplified() const noexcept { return node_->simplified; }
bool Regex::is_class() const noexcept { return node_->is_class; }
uint32_t Regex::automaton_weight() const noexcept { return node_->weight; }

// Only Union is descended into, and a Range with lo > hi adds nothing. A non-class such as a
// Concat therefore gets an empty table.
const std::vector<std::pair<char32_t, char32_t>>& Regex::class_ranges() const {
  using Table = std::vector<std::pair<char32_t, char32_t>>;
  const Table* table = node_->table.load(std::memory_order_acquire);
  if (!table) {
    auto fresh = std::make_unique<Table>();
    std::vector<const Node*> stack{node_};
    while (!stack.empty()) {
      const Node* n = stack.back();
      stack.pop_back();
      if (n->kind == Kind::Union) {
        stack.push_back(n->right.node_);
        stack.push_back(n->left.node_);
      } else if (n->kind == Kind::Char) {
        fresh->push_back({n->a, n->a});
      } else if (n->kind == Kind::Range && n->a <= n->b) {
        fresh->push_back({n->a, n->b});
      }
    }
    std::sort(fresh->begin(), fresh->end());
    Table merged;
    for (const auto& iv : *fresh) {
      // Touching or overlapping intervals merge: [a-c] and [d-f] become [a-f] because c + 1 >= d.
      // The 64-bit addition avoids overflow at the top character.
      if (!merged.empty() && static_cast<uint64_t>(merged.back().second) + 1 >= iv.first) {
        merged.back().second = std::max(merged.back().second, iv.second);
      } else {
        merged.push_back(iv);
      }
    }
    *fresh = std::move(merged);
    const Table* expected = nullptr;
    // Each racing thread builds its own table. The winner's table stays with the node, and the
    // loser's is freed by its unique_ptr.
    if (node_->table.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) {
      table = fresh.release();
    } else {
      table = expected;  // another thread published first
    }
  }
  return *table;
}

bool Regex::class_contains(char32_t c) const {
  const auto* table = &class_ranges();
  // upper_bound finds the first interval starting after c, so only the interval before it can
  // contain c. With {[a,c],[x,z]} and c = 'b', it points at [x,z], and [a,c] contains b.
  auto it = std::upper_bound(table->begin(), table->end(), c,
                             [](char32_t x, const std::pair<char32_t, char32_t>& iv) { return x < iv.first; });
  return it != table->begin() && c <= std::prev(it)->second;
}

// Pointer-equal pairs are accepted without descending. The hash is a cheap early reject, and a and
// b are compared for every kind because unused ones stay 0.
bool Regex::operator==(const Regex& other) const noexcept {
  std::vector<std::pair<const Node*, const Node*>> stack{{node_, other.node_}};
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    if (x == y) continue;
    if (x->hash != y->hash || x->kind != y->kind || x->a != y->a || x->b != y->b) return false;
    switch (x->kind) {
      case Kind::Concat:
      // Concat and Union push both child pairs, and Star only its left pair.
      case Kind::Union: stack.push_back({x->right.node_, y->right.node_}); [[fallthrough]];
      case Kind::Star: stack.push_back({x->left.node_, y->left.node_}); break;
      default: break;
    }
  }
  return true;
}

const Compiled* Regex::compiled() const {
  Compiled* c = node_->compiled.load(std::memory_order_acquire);
  if (c == kNotCompiled) return nullptr;
  if (c) return c;
  // Building happens outside any lock, so concurrent first calls may both build. Only one result
  // is published.
  std::unique_ptr<Compiled> fresh = Compiled::build(*this);
  // A failed build caches the marker, so later calls return null without trying again.
  Compiled* made = fresh ? fresh.get() : kNotCompiled;
  Compiled* expected = nullptr;
  if (node_->compiled.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
    (void)fresh.release();  // the node owns it now
    return made == kNotCompiled ? nullptr : made;
  }
  return expected == kNotCompiled ? nullptr : expected;  // another thread published first
}

// Counts per path, not per distinct node: plus(r) counts r's nodes twice.
size_t Regex::tree_size() const noexcept {
  size_t count = 0;
  std::vector<const Node*> stack{node_};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (++count == SIZE_MAX) return SIZE_MAX;
    if (n->left.node_) stack.push_back(n->left.node_);
    if (n->right.node_) stack.push_back(n->right.node_);
  }
  return count;
}

}  // namespace tavrel::regex
