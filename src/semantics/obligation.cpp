// Obligation lists: creation from the binding-path map, the two path
// filters, alternative pruning and resolution by completed children.
#include "semantics/obligation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "engine/grammar/spg.h"

namespace tavrel::semantics::obligation {

using engine::parse::arena::ArenaNode;
using engine::parse::arena::BindingStatus;
using engine::parse::arena::NodeStatus;

PathList::PathList(std::vector<GrammarPath> paths) {
  for (const GrammarPath& p : paths) {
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
  if (!paths.empty()) list_ = std::make_shared<const std::vector<GrammarPath>>(std::move(paths));
}

bool PathList::scan_step(size_t pos, size_t alt) const {
  for (const GrammarPath& p : list())
    if (p.size() == 1 && p.front().first == pos && p.front().second == alt) return true;
  return false;
}

const std::vector<GrammarPath>& PathList::none() {
  static const std::vector<GrammarPath> empty;
  return empty;
}

std::optional<Obligation> Obligation::for_seed(size_t alt) const {
  auto kept = [&](const GrammarPath& p) { return p.empty() || p.front().second == alt; };
  // Most seeds keep every route: then the list is shared.
  if (std::all_of(paths.begin(), paths.end(), kept))
    return paths.empty() ? std::nullopt : std::optional<Obligation>(*this);
  std::vector<GrammarPath> out;
  for (const GrammarPath& p : paths)
    if (kept(p)) out.push_back(p);
  if (out.empty()) return std::nullopt;
  return Obligation{evidence, name, std::move(out), lexeme};
}

std::optional<Obligation> Obligation::step(size_t pos, size_t alt) const {
  std::vector<GrammarPath> out;
  for (const GrammarPath& p : paths)
    if (!p.empty() && p.front().first == pos && p.front().second == alt) out.emplace_back(p.begin() + 1, p.end());
  if (out.empty()) return std::nullopt;
  return Obligation{evidence, name, std::move(out), lexeme};
}

namespace {

// What resolving an obligation of these routes and name with `node`
// writes (span and evidence), or none.
std::optional<std::pair<Lexeme, std::optional<size_t>>> resolution(const PathList& paths, std::string_view name,
                                                                   size_t pos, size_t alt, const ArenaNode& node) {
  if (paths.has_step(pos, alt))
    return std::pair{Lexeme{node.start, node.end, static_cast<uint8_t>(node.status != NodeStatus::Complete),
                            static_cast<uint8_t>(node.status != NodeStatus::Partial)},
                     std::optional<size_t>(node.evidence)};
  if (const BindingStatus* b = node.binding(name); b && b->tag == BindingStatus::Tag::Resolved)
    return std::pair{b->lexeme, std::optional<size_t>(b->evidence)};
  return std::nullopt;
}

}  // namespace

bool Obligation::resolve(size_t pos, size_t alt, const ArenaNode& node) {
  if (!pending()) return false;
  auto r = resolution(paths, name, pos, alt, node);
  if (!r) return false;
  lexeme = r->first;
  evidence = r->second;
  return true;
}

Obligations::Block* Obligations::make_block(Shape* shape, const State* states, size_t size) {
  static_assert(std::is_trivially_copyable_v<State>, "states copy as bytes");
  void* raw = ::operator new(sizeof(Block) + size * sizeof(State));
  if (size > UINT32_MAX) throw std::length_error("obligation list too long");
  Block* b = new (raw) Block{1, static_cast<uint32_t>(size), shape};
  if (size && states) std::memcpy(static_cast<void*>(b->states()), states, size * sizeof(State));
  return b;
}

void Obligations::free_block(Block* b) noexcept {
  if (--b->shape->refs == 0) delete b->shape;
  ::operator delete(b);
}

Obligations::Shape::~Shape() {
  // A stepped shape is made after the shape it came from, so these links
  // form no cycle.
  for (Stepped& s : stepped)
    if (s.shape && --s.shape->refs == 0) delete s.shape;
}

Obligations::Obligations(std::vector<Obligation> items) {
  if (items.empty()) return;
  auto shape = std::make_unique<Shape>();
  shape->routes.reserve(items.size());
  std::vector<State> states;
  states.reserve(items.size());
  for (Obligation& o : items) {
    shape->routes.push_back(Route{std::move(o.name), std::move(o.paths)});
    states.push_back(State::of(o.evidence, o.lexeme));
  }
  block_ = make_block(shape.get(), states.data(), states.size());
  (void)shape.release();  // the block holds it now
}

Obligations::State* Obligations::own() {
  if (block_ && block_->refs > 1) {
    ++block_->shape->refs;
    Block* copy = make_block(block_->shape, block_->states(), block_->size);
    release();
    block_ = copy;
  }
  return block_ ? block_->states() : nullptr;
}

Obligations::State Obligations::State::of(std::optional<size_t> evidence, std::optional<Lexeme> lexeme) {
  State s;
  if (evidence) {
    if (*evidence > UINT32_MAX) throw std::length_error("evidence id past 32 bits");
    s.evidence_id = static_cast<uint32_t>(*evidence);
    s.has_evidence = 1;
  }
  if (lexeme) {
    s.start = lexeme->start;
    s.end = lexeme->end;
    s.extensible = lexeme->extensible;
    s.complete = lexeme->complete;
    s.has_lexeme = 1;
  }
  return s;
}

void Obligations::set_lexeme(size_t i, const Lexeme& lexeme) {
  State& s = own()[i];
  s = State::of(s.evidence(), lexeme);
}

void Obligations::set_evidence(size_t i, std::optional<size_t> evidence) {
  State& s = own()[i];
  s = State::of(evidence, s.lexeme());
}

std::vector<Obligation> Obligations::values() const {
  std::vector<Obligation> out;
  out.reserve(size());
  for (ObligationRef o : *this) out.push_back(o.value());
  return out;
}

bool Obligations::operator==(const Obligations& o) const {
  if (size() != o.size()) return false;
  for (size_t i = 0; i < size(); ++i) {
    const ObligationRef a = (*this)[i], b = o[i];
    if (a.evidence != b.evidence || a.name != b.name || !(a.paths == b.paths) || a.lexeme != b.lexeme) return false;
  }
  return true;
}

Obligations Obligations::create(const engine::grammar::SPG& grammar, size_t nt, size_t alt) {
  if (!grammar.prod_ref(nt, alt) || !grammar.bindings || grammar.rules.empty()) return {};
  if (nt >= grammar.nonterminals.size()) return {};
  auto rule_name = grammar.nt_rules.find(grammar.nonterminals[nt]);
  if (rule_name == grammar.nt_rules.end()) return {};
  auto rule = grammar.rules.find(rule_name->second);
  if (rule == grammar.rules.end()) return {};
  std::vector<Obligation> out;
  for (const std::string& name : rule->second.used_bindings()) {
    const auto* paths = grammar.bindings->get(name, rule_name->second);
    if (!paths) continue;
    std::vector<GrammarPath> kept;
    for (const GrammarPath& p : *paths)
      if (p.empty() || p.front().second == alt) kept.push_back(p);
    if (!kept.empty()) out.push_back(Obligation{std::nullopt, name, std::move(kept), std::nullopt});
  }
  return Obligations(std::move(out));
}

Obligations Obligations::for_seed(size_t alt) const {
  // Most seeds keep every route of every obligation: then the block is shared.
  bool all = true;
  for (ObligationRef o : *this) {
    if (o.paths.empty()) {
      all = false;
      break;
    }
    for (const GrammarPath& p : o.paths)
      if (!p.empty() && p.front().second != alt) all = false;
    if (!all) break;
  }
  if (all) return *this;
  std::vector<Obligation> out;
  for (ObligationRef o : *this)
    if (auto kept = o.value().for_seed(alt)) out.push_back(std::move(*kept));
  return Obligations(std::move(out));
}

Obligations Obligations::step_plain(size_t pos, size_t alt) const {
  std::vector<Obligation> out;
  for (ObligationRef o : *this)
    if (auto kept = o.value().step(pos, alt)) out.push_back(std::move(*kept));
  return Obligations(std::move(out));
}

Obligations Obligations::step(size_t pos, size_t alt) const {
  if (!block_ || pos > UINT32_MAX || alt > UINT32_MAX) return step_plain(pos, alt);
  Shape* shape = block_->shape;
  for (const Stepped& s : shape->stepped) {
    if (s.pos != pos || s.alt != alt) continue;
    if (!s.shape) return {};
    // Routes come from the shape; evidence and spans from this list.
    Obligations out;
    ++s.shape->refs;
    out.block_ = make_block(s.shape, nullptr, s.from.size());
    for (size_t k = 0; k < s.from.size(); ++k) out.block_->states()[k] = block_->states()[s.from[k]];
    return out;
  }
  std::vector<Obligation> out;
  std::vector<uint32_t> from;
  for (size_t i = 0; i < size(); ++i) {
    if (auto kept = (*this)[i].value().step(pos, alt)) {
      out.push_back(std::move(*kept));
      from.push_back(static_cast<uint32_t>(i));
    }
  }
  Obligations made(std::move(out));
  Shape* made_shape = made.block_ ? made.block_->shape : nullptr;
  if (made_shape) ++made_shape->refs;
  shape->stepped.push_back(
      Stepped{static_cast<uint32_t>(pos), static_cast<uint32_t>(alt), made_shape, std::move(from)});
  return made;
}

std::vector<std::pair<size_t, size_t>> Obligations::prune(size_t nt, const engine::grammar::SPG& grammar) const {
  std::vector<std::pair<size_t, size_t>> out;
  const auto* alts = grammar.productions_at(nt);
  size_t n = alts ? alts->size() : 0;
  if (n == 0) return out;
  std::unordered_set<size_t> chosen;
  for (ObligationRef o : *this)
    for (const GrammarPath& p : o.paths)
      if (!p.empty() && p.front().second < n) chosen.insert(p.front().second);
  if (chosen.empty()) {
    for (size_t a = 0; a < n; ++a) out.emplace_back(nt, a);
  } else {
    for (size_t a : chosen) out.emplace_back(nt, a);
  }
  return out;
}

void Obligations::resolve_nonterminal(size_t pos, size_t alt, const ArenaNode& node) {
  *this = resolved(pos, alt, node);
}

Obligations Obligations::resolved(size_t pos, size_t alt, const ArenaNode& node) const {
  // The block is copied only when some obligation resolves; the shape
  // stays shared either way.
  Obligations out;
  for (size_t i = 0; i < size(); ++i) {
    if (block_->states()[i].has_lexeme) continue;
    const Route& r = block_->shape->routes[i];
    auto written = resolution(r.paths, r.name, pos, alt, node);
    if (!written) continue;
    if (!out.block_) {
      ++block_->shape->refs;
      out.block_ = make_block(block_->shape, block_->states(), block_->size);
    }
    out.block_->states()[i] = State::of(written->second, written->first);
  }
  if (!out.block_) return *this;
  return out;
}

std::optional<ObligationRef> Obligations::find(std::string_view name) const {
  for (size_t i = 0; i < size(); ++i)
    if (block_->shape->routes[i].name == name) return (*this)[i];
  return std::nullopt;
}

void Obligations::append(const Obligations& more) {
  if (more.empty()) return;
  if (empty()) {
    *this = more;
    return;
  }
  std::vector<Obligation> all = values();
  for (ObligationRef o : more) all.push_back(o.value());
  *this = Obligations(std::move(all));
}

}  // namespace tavrel::semantics::obligation
