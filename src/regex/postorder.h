// The post-order fold the measures and the simplifier share: an explicit
// stack, so deep chains never reach the call stack, over the distinct nodes;
// a node held more than once is folded once per call and its result reused.
#pragma once

#include <unordered_map>
#include <utility>
#include <vector>

#include "regex/regex.h"

namespace tavrel::regex {

// Concat, Union and Star are descended into unless whole(node) holds; any
// other node, and a whole one, gives leaf(node). A descended node gives
// join(node, left, right) from its children's results (right is T{} for
// Star).
template <class T, class Whole, class Leaf, class Join>
T fold_postorder(const Regex& root, Whole whole, Leaf leaf, Join join) {
  struct Frame {
    const Regex* node;
    bool children_done;
  };
  std::vector<Frame> frames{{&root, false}};
  std::vector<T> results;
  std::unordered_map<const void*, T> memo;
  auto pop = [&] {
    T r = std::move(results.back());
    results.pop_back();
    return r;
  };
  while (!frames.empty()) {
    const Frame f = frames.back();
    const Regex& n = *f.node;
    const Kind k = n.kind();
    if ((k != Kind::Concat && k != Kind::Union && k != Kind::Star) || whole(n)) {
      frames.pop_back();
      results.push_back(leaf(n));
      continue;
    }
    const bool shared = n.use_count() > 1;
    if (!f.children_done) {
      if (shared) {
        if (auto it = memo.find(n.node_id()); it != memo.end()) {
          frames.pop_back();
          results.push_back(it->second);
          continue;
        }
      }
      frames.back().children_done = true;
      if (k != Kind::Star) frames.push_back({&n.right(), false});
      frames.push_back({&n.left(), false});
      continue;
    }
    frames.pop_back();
    T out;
    if (k == Kind::Star) {
      out = join(n, pop(), T{});
    } else {
      // The left result was pushed first.
      T right = pop();
      T left = pop();
      out = join(n, std::move(left), std::move(right));
    }
    if (shared) memo.emplace(n.node_id(), out);
    results.push_back(std::move(out));
  }
  return pop();
}

}  // namespace tavrel::regex
