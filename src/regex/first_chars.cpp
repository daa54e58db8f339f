// A walk down the left edges of the tree: a Concat passes on to its right
// side only when its left side holds the empty text. Unions of classes give
// their cached interval table.
#include "regex/first_chars.h"

#include <algorithm>

namespace tavrel::regex {

namespace {

// Grammar terminals and type patterns are a few nodes deep on their left
// edges; a larger walk is left to the automaton.
constexpr size_t kMaxFirstNodes = 256;

using Intervals = std::vector<std::pair<char32_t, char32_t>>;

bool overlap(const Intervals& a, const Intervals& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].second < b[j].first) {
      ++i;
    } else if (b[j].second < a[i].first) {
      ++j;
    } else {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<Intervals> first_chars(const Regex& r, size_t max_nodes) {
  Intervals out;
  std::vector<const Regex*> stack{&r};
  size_t visited = 0;
  while (!stack.empty()) {
    const Regex& n = *stack.back();
    stack.pop_back();
    if (++visited > max_nodes) return std::nullopt;
    if (n.is(Kind::Char)) {
      out.push_back({n.ch(), n.ch()});
      continue;
    }
    if (n.is(Kind::Range)) {
      if (n.lo() <= n.hi()) out.push_back({n.lo(), n.hi()});
      continue;
    }
    if (n.is_class()) {
      const Intervals& ranges = n.class_ranges();
      out.insert(out.end(), ranges.begin(), ranges.end());
      continue;
    }
    switch (n.kind()) {
      case Kind::Concat:
        if (n.left().nullable()) stack.push_back(&n.right());
        stack.push_back(&n.left());
        break;
      case Kind::Union:
        stack.push_back(&n.right());
        stack.push_back(&n.left());
        break;
      case Kind::Star: stack.push_back(&n.child()); break;
      default: break;  // Empty and Epsilon begin no text
    }
  }
  std::sort(out.begin(), out.end());
  Intervals merged;
  for (const auto& iv : out) {
    if (!merged.empty() && static_cast<uint64_t>(merged.back().second) + 1 >= iv.first) {
      merged.back().second = std::max(merged.back().second, iv.second);
    } else {
      merged.push_back(iv);
    }
  }
  return merged;
}

bool first_chars_disjoint(const Regex& a, const Regex& b) {
  if (a.nullable() && b.nullable()) return false;
  const std::optional<Intervals> fa = first_chars(a, kMaxFirstNodes);
  if (!fa) return false;
  const std::optional<Intervals> fb = first_chars(b, kMaxFirstNodes);
  return fb && !overlap(*fa, *fb);
}

}  // namespace tavrel::regex
