// Obligation lists: creation from the binding-path map, and the block that
// copies of one item's list share.
#include "semantics/obligation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "engine/grammar/spg.h"

namespace tavrel::semantics::obligation {

// Classifies the routes once. Any route of two or more steps sets deep_. The first one-step route
// whose position and alternative both fit in 32 bits is kept inline as Steps::One. A second
// one-step route, or a first one that does not fit, switches to Steps::Scan. Zero-step routes
// change neither. Example: {(2,0)} and {(1,0),(3,1)} give One holding (2,0), with deep_ set.
PathList::PathList(std::vector<GrammarPath> paths) {
  for (const GrammarPath& p : paths) {
    if (p.size() >= 2) deep_ = true;
    if (p.size() != 1) continue;
    const bool small = p[0].first <= UINT32_MAX && p[0].second <= UINT32_MAX;
    if (steps_ == Steps::None && small) {
      steps_ = Steps::One;
      step_pos_ = static_cast<uint32_t>(p[0].first);
      step_alt_ = static_cast<uint32_t>(p[0].second);
    } else {
      steps_ = Steps::Scan;
    }
  }
  // An empty vector leaves list_ null, so list() returns the static empty vector and no allocation
  // is made.
  if (!paths.empty()) list_ = std::make_shared<const std::vector<GrammarPath>>(std::move(paths));
}

bool PathList::scan_step(size_t pos, size_t alt) const {
  for (const GrammarPath& p : list())
    if (p.size() == 1 && p.front().first == pos && p.front().second == alt) return true;
  return false;
}

bool PathList::scan_enters(size_t pos, size_t alt) const {
  for (const GrammarPath& p : list())
    if (p.size() >= 2 && p.front().first == pos && p.front().second == alt) return true;
  return false;
}

const std::vector<GrammarPath>& PathList::none() {
  static const std::vector<GrammarPath> empty;
  return empty;
}

// One allocation holds the Block header followed by `size` State records; the header's
// static_assert keeps those records aligned. The new block starts with one holder. Its rid starts
// at zero and has_rid false, so callers copying a block must set them.
Obligations::Block* Obligations::make_block(Shape* shape, const State* states, size_t size) {
  static_assert(std::is_trivially_copyable_v<State>, "states copy as bytes");
  if (size > UINT32_MAX) throw std::length_error("obligation list too long");
  void* raw = ::operator new(sizeof(Block) + size * sizeof(State));
  Block* b = new (raw) Block{1, static_cast<uint32_t>(size), shape, 0, false};
  if (size && states) std::memcpy(static_cast<void*>(b->states()), states, size * sizeof(State));
  return b;
}

// Drops this block's share of the shape, and the last block of a shape deletes it. State is
// trivially copyable, so its records need no destructors.
void Obligations::free_block(Block* b) noexcept {
  if (b->shape && --b->shape->refs == 0) delete b->shape;
  ::operator delete(b);
}

// Splits each item into its fixed part (name and routes, moved into the shape) and its writable
// State. The shape's initial count of one passes to the block.
Obligations::Obligations(std::vector<Obligation> items) {
  if (items.empty()) return;
  auto shape = std::make_unique<Shape>();
  shape->routes.reserve(items.size());
  std::vector<State> states;
  states.reserve(items.size());
  for (Obligation& o : items) {
    shape->routes.push_back(Route{std::move(o.name), std::move(o.paths)});
    states.push_back(State::of(o.evidence, o.lexeme, o.deep));
  }
  block_ = make_block(shape.get(), states.data(), states.size());
  (void)shape.release();  // the block holds it now
}

// Copy-on-write. With no block, it makes an empty one so a rule instance has somewhere to live.
// With other holders, it raises the shape's count, because make_block takes one over, then copies
// the states and rule instance and drops this holder's share of the old block. A sole holder
// writes in place.
Obligations::Block* Obligations::own() {
  if (!block_) {
    block_ = make_block(nullptr, nullptr, 0);
  } else if (block_->refs > 1) {
    if (block_->shape) ++block_->shape->refs;
    Block* copy = make_block(block_->shape, block_->states(), block_->size);
    copy->rid = block_->rid;
    copy->has_rid = block_->has_rid;
    release();
    block_ = copy;
  }
  return block_;
}

// Flags record which optional fields are present. An evidence id above 32 bits throws
// length_error.
Obligations::State Obligations::State::of(std::optional<size_t> evidence, std::optional<Lexeme> lexeme, bool deep) {
  State s;
  if (evidence) {
    if (*evidence > UINT32_MAX) throw std::length_error("evidence id past 32 bits");
    s.evidence_id = static_cast<uint32_t>(*evidence);
    s.flags |= kEvidence;
  }
  if (lexeme) {
    s.start = lexeme->start;
    s.end = lexeme->end;
    s.flags |= kLexeme | (lexeme->extensible ? kExtensible : 0) | (lexeme->complete ? kComplete : 0);
  }
  if (deep) s.flags |= kDeep;
  return s;
}

// `i` must be below size(); it is not checked.
void Obligations::resolve(size_t i, const Lexeme& lexeme, std::optional<size_t> evidence, bool deep) {
  own()->states()[i] = State::of(evidence, lexeme, deep);
}

void Obligations::set_lexeme(size_t i, const Lexeme& lexeme) {
  State& s = own()->states()[i];
  s = State::of(s.evidence(), lexeme, (s.flags & kDeep) != 0);
}

void Obligations::set_evidence(size_t i, std::optional<size_t> evidence) {
  State& s = own()->states()[i];
  s = State::of(evidence, s.lexeme(), (s.flags & kDeep) != 0);
}

void Obligations::set_rid(uint64_t rid) {
  Block* b = own();
  b->rid = rid;
  b->has_rid = true;
}

std::vector<Obligation> Obligations::values() const {
  std::vector<Obligation> out;
  out.reserve(size());
  for (ObligationRef o : *this) out.push_back(o.value());
  return out;
}

// Compares contents, not block pointers, so lists built separately with equal obligations and rule
// instance are equal.
bool Obligations::operator==(const Obligations& o) const {
  if (size() != o.size() || rid() != o.rid()) return false;
  for (size_t i = 0; i < size(); ++i) {
    const ObligationRef a = (*this)[i], b = o[i];
    if (a.evidence != b.evidence || a.name != b.name || !(a.paths == b.paths) || a.lexeme != b.lexeme ||
        a.deep != b.deep)
      return false;
  }
  return true;
}

// Returns an empty list when the alternative does not exist, the grammar lacks bindings or rules,
// or the nonterminal has no rule. The std::set sorts the names and merges duplicates. A route is
// kept when it is empty or its first step's alternative is `alt`; with alt 0, {(0,1)} is dropped
// and {(2,0)} kept. A name left with no route gets no obligation.
Obligations Obligations::create(const engine::grammar::SPG& grammar, size_t nt, size_t alt) {
  if (!grammar.prod_ref(nt, alt) || !grammar.bindings || grammar.rules.empty()) return {};
  if (nt >= grammar.nonterminals.size()) return {};
  auto rule_name = grammar.nt_rules.find(grammar.nonterminals[nt]);
  if (rule_name == grammar.nt_rules.end()) return {};
  auto rule = grammar.rules.find(rule_name->second);
  if (rule == grammar.rules.end()) return {};
  const auto names = rule->second.referenced_bindings();
  const std::set<std::string> ordered(names.begin(), names.end());
  std::vector<Obligation> out;
  for (const std::string& name : ordered) {
    const auto* paths = grammar.bindings->get(name, rule_name->second);
    if (!paths) continue;
    std::vector<GrammarPath> kept;
    for (const GrammarPath& p : *paths)
      if (p.empty() || p.front().second == alt) kept.push_back(p);
    if (!kept.empty()) out.push_back(Obligation{std::nullopt, name, std::move(kept), std::nullopt});
  }
  return Obligations(std::move(out));
}

// When size() is zero the loop never reads the shape, which own() leaves null for an empty block.
std::optional<ObligationRef> Obligations::find(std::string_view name) const {
  for (size_t i = 0; i < size(); ++i)
    if (block_->shape->routes[i].name == name) return (*this)[i];
  return std::nullopt;
}

}  // namespace tavrel::semantics::obligation
