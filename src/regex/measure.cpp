// One post-order walk over the distinct nodes; a node held more than once
// is measured once and its size reused.
#include "regex/measure.h"

#include <string_view>
#include <unordered_set>
#include <vector>

#include "regex/postorder.h"

namespace tavrel::regex::measure {

namespace {

uint64_t add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

template <class Leaf, class Join>
uint64_t fold(const Regex& root, Leaf leaf, Join join) {
  return fold_postorder<uint64_t>(
      root, [](const Regex&) { return false; }, leaf, join);
}

uint64_t utf8_len(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

uint64_t char_bytes(char32_t c) {
  static constexpr std::string_view kSpecial = ".*+?|()[]{}\\^$";
  const bool escaped = c < 0x80 && kSpecial.find(static_cast<char>(c)) != std::string_view::npos;
  return utf8_len(c) + (escaped ? 1 : 0);
}

}  // namespace

uint64_t tree_nodes(const Regex& r) {
  return fold(
      r, [](const Regex&) -> uint64_t { return 1; },
      [](const Regex&, uint64_t l, uint64_t rr) { return add(add(l, rr), 1); });
}

namespace {

// Counts the nodes reached from r, up to limit + 1. Only a node held more
// than once can be reached twice, so only those enter `seen`; with
// `distinct`, a node already there is not counted or descended into again,
// and Empty and Epsilon, one node each for the whole process, are not
// counted at all.
uint64_t count_up_to(const Regex& r, uint64_t limit, bool distinct, std::unordered_set<const void*>& seen) {
  std::vector<const Regex*> stack{&r};
  uint64_t count = 0;
  while (!stack.empty()) {
    const Regex* n = stack.back();
    stack.pop_back();
    if (distinct && (n->is(Kind::Empty) || n->is(Kind::Epsilon))) continue;
    if (distinct && n->use_count() > 1 && !seen.insert(n->node_id()).second) continue;
    if (++count > limit) return count;
    if (n->is(Kind::Concat) || n->is(Kind::Union)) {
      stack.push_back(&n->right());
      stack.push_back(&n->left());
    } else if (n->is(Kind::Star)) {
      stack.push_back(&n->child());
    }
  }
  return count;
}

uint64_t count_up_to(const Regex& r, uint64_t limit, bool distinct) {
  std::unordered_set<const void*> seen;
  return count_up_to(r, limit, distinct, seen);
}

}  // namespace

uint64_t tree_nodes_up_to(const Regex& r, uint64_t limit) { return count_up_to(r, limit, false); }
uint64_t distinct_nodes(const Regex& r, uint64_t limit) { return count_up_to(r, limit, true); }

Beyond nodes_beyond(const Regex& value, const Regex& origin, uint64_t limit) {
  // A node of the origin that the value reaches is held by the value too,
  // so the walk from the value meets it as a node held more than once,
  // which the origin's walk has put in `seen`.
  std::unordered_set<const void*> seen;
  // The one exception: the same handle given twice, whose root is held once.
  const uint64_t origin_nodes = count_up_to(origin, UINT64_MAX, true, seen);
  return {value.same_node(origin) ? 0 : count_up_to(value, limit, true, seen), origin_nodes};
}

uint64_t pattern_bytes(const Regex& r) {
  auto leaf = [](const Regex& n) -> uint64_t {
    switch (n.kind()) {
      case Kind::Empty: return 4;  // "(?!)"
      case Kind::Char: return char_bytes(n.ch());
      case Kind::Range: return n.lo() == n.hi() ? char_bytes(n.lo()) : 3 + utf8_len(n.lo()) + utf8_len(n.hi());
      default: return 0;
    }
  };
  auto join = [](const Regex& n, uint64_t l, uint64_t rr) -> uint64_t {
    switch (n.kind()) {
      case Kind::Concat: return add(l, rr);
      case Kind::Union: return add(add(l, rr), 3);                                            // "(|)"
      default: return add(l, n.child().is(Kind::Char) || n.child().is(Kind::Range) ? 1 : 3);  // "*", "()*"
    }
  };
  return fold(r, leaf, join);
}

}  // namespace tavrel::regex::measure
