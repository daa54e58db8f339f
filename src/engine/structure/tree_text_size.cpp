// The tree text's size node by node; it mirrors the line layout of the
// tree walk in ast.cpp (connector, label, evidence suffix, the indentation
// each level adds), which the tests compare it with.
#include "engine/structure/tree_text_size.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

#include "engine/structure/ast.h"
#include "engine/structure/tree_text_sums.h"

namespace tavrel::engine::structure::ast {

namespace {

using text_sums::add;
using text_sums::mul;

const size_t kConnector = std::string_view("└─ ").size();
const size_t kLastIndent = std::string_view("   ").size();
const size_t kBarIndent = std::string_view("│  ").size();

// The bytes of render_span(start, end, segments), without building it.
size_t span_size(uint32_t start, uint32_t end, const std::vector<grammar::Segment>& segments) {
  const size_t stop = std::min<size_t>(end, segments.size());
  size_t n = 0;
  for (size_t i = start; i < stop; ++i) n += segments[i].text.size() + (i > start);
  return n;
}

}  // namespace

std::optional<size_t> TreeTextSizer::total(const parse::arena::ParseArena& arena,
                                           const std::vector<grammar::Segment>& segments,
                                           const std::vector<size_t>& roots, size_t budget) {
  const size_t count = arena.node_count();
  known_ = std::min({known_, keep_, count});
  sizes_.resize(known_);
  sizes_.reserve(count);
  // A child's share of its parent's inner size: its own inner size and the
  // indentation its lines below the first take as the parent's child.
  auto share = [](const Size& s, bool last) { return add(s.inner, mul(s.lines - 1, last ? kLastIndent : kBarIndent)); };
  for (size_t id = known_; id < count; ++id) {
    const parse::arena::ArenaNode* n = arena.node(id);
    Size s;
    s.lines = 1;
    s.inner = kConnector + text_sums::label_size(n->nt, n->evidence) + 1;
    if (const auto* alt = arena.first_alt_of(*n)) {
      const auto& kids = alt->children;
      for (size_t i = 0; i < kids.size(); ++i) {
        const bool last = i + 1 == kids.size();
        const parse::arena::ArenaChild c = kids[i];
        Size k;
        if (!c.is_node()) {
          k = Size{1, kConnector + span_size(c.lexeme.start, c.lexeme.end, segments) + 1};
        } else if (c.node >= count) {
          k = Size{1, kConnector + 2};  // "?"
        } else if (c.node >= id) {
          sizes_.resize(known_);
          return std::nullopt;
        } else {
          k = sizes_[c.node];
        }
        s.lines = add(s.lines, k.lines);
        s.inner = add(s.inner, share(k, last));
      }
    }
    sizes_.push_back(s);
  }
  known_ = std::min(count, keep_);
  size_t total = 0;
  for (size_t i = 0; i < roots.size(); ++i) {
    total = add(total, text_sums::header_size(i));
    Size r = roots[i] < count ? sizes_[roots[i]] : Size{1, kConnector + 2};
    total = add(total, share(r, true));
    if (total > budget) return std::nullopt;
  }
  return total;
}

}  // namespace tavrel::engine::structure::ast
