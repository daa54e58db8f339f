// Where a rule's bound parts are found as an item takes its node children:
// the child itself (a one-step route), or a part inside it, reached by
// following a longer route down the child's own children. Every node holds
// one reading, so a route either leads to one part of it or to none.
#include <algorithm>

#include "engine/parse/parser.h"

namespace tavrel::engine::parse {

using arena::ArenaChild;
using arena::ArenaNode;
using arena::Lexeme;
using parser::Item;

namespace {

// The span a node covers as a bound part: it may grow while not complete,
// and is a whole match unless partial.
Lexeme span_of(const ArenaNode& n) {
  return Lexeme{n.start, n.end, static_cast<uint8_t>(n.status != arena::NodeStatus::Complete),
                static_cast<uint8_t>(n.status != arena::NodeStatus::Partial)};
}

// Whether the part route `a` reaches comes before the one `b` reaches, in
// reading order (both enter the same child): by child positions, a route
// before its extensions.
bool reads_before(const engine::path::GrammarPath& a, const engine::path::GrammarPath& b) {
  for (size_t k = 1; k < a.size() && k < b.size(); ++k)
    if (a[k].first != b[k].first) return a[k].first < b[k].first;
  return a.size() < b.size();
}

uint32_t mix(uint32_t h, uint64_t v) {
  uint64_t x = (uint64_t{h} << 32 | h) ^ (v + 0x9e3779b97f4a7c15ull);
  x ^= x >> 31;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 29;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 32;
  // 0 stays the state of an item without node children.
  return static_cast<uint32_t>(x) | 1u;
}

}  // namespace

uint64_t TypedParser::evidence_shape(size_t id) const {
  if (id < shapes_.size() && shapes_[id] != 0) return shapes_[id];
  const typing::term::Evidence* e = runtime_.evidence->at(id);
  const uint64_t shape = e ? e->shape_hash() | 1 : 1;
  if (id >= shapes_.size()) shapes_.resize(std::max(id + 1, shapes_.size() * 2), 0);
  shapes_[id] = shape;
  return shape;
}

void TypedParser::take_node_child(Item& next, size_t dot, size_t alt, const ArenaNode& node) const {
  // The child's evidence up to the names its runs gave their variables:
  // two readings whose types differ only there go on alike.
  next.sig = mix(mix(next.sig, evidence_shape(node.evidence)),
                 uint64_t{static_cast<uint8_t>(node.status)} << 8 | node.settled << 1 | node.whole);
  semantics::obligation::Obligations& obl = next.obligations;
  for (size_t i = 0; i < obl.size(); ++i) {
    const auto o = obl[i];
    if (!o.pending()) continue;
    if (o.paths.has_step(dot, alt)) {
      // The child itself, which comes before anything inside it.
      obl.resolve(i, span_of(node), node.evidence, false);
    } else if (o.paths.enters(dot, alt)) {
      // The first part in reading order that some route reaches.
      const engine::path::GrammarPath* best = nullptr;
      ArenaChild found;
      for (const engine::path::GrammarPath& p : o.paths) {
        if (p.size() < 2 || p[0].first != dot || p[0].second != alt) continue;
        const ArenaNode* at = &node;
        ArenaChild target;
        bool reached = false;
        for (size_t k = 1; k < p.size(); ++k) {
          const arena::StoredAlt* a = arena_.first_alt_of(*at);
          if (!a || a->alt != p[k].second || p[k].first >= a->children.size()) break;
          const ArenaChild c = a->children[p[k].first];
          if (k + 1 == p.size()) {
            target = c;
            reached = true;
            break;
          }
          if (!c.is_node() || !(at = arena_.node(c.node))) break;
        }
        if (reached && (!best || reads_before(p, *best))) {
          best = &p;
          found = target;
        }
      }
      if (!best) continue;
      if (!found.is_node()) {
        obl.resolve(i, found.lexeme, std::nullopt, true);
      } else if (const ArenaNode* n = arena_.node(found.node)) {
        obl.resolve(i, span_of(*n), n->evidence, true);
      } else {
        continue;
      }
    } else {
      continue;
    }
    // Where the binding was found, and what it is, tell readings apart.
    const auto r = obl[i];
    next.sig = mix(mix(mix(next.sig, i << 1 | (r.deep ? 1 : 0)), uint64_t{r.lexeme->start} << 32 | r.lexeme->end),
                   r.evidence ? evidence_shape(*r.evidence) : 0);
  }
}

void TypedParser::child_evidence(const Item& item, std::vector<size_t>& out) const {
  out.clear();
  for (const ArenaChild c : item.children) {
    if (!c.is_node()) continue;
    if (const ArenaNode* n = arena_.node(c.node)) out.push_back(n->evidence);
  }
}

}  // namespace tavrel::engine::parse
