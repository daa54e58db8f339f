// Obligation lists: creation from the binding-path map, the two path
// filters, alternative pruning and resolution by completed children.
#include "semantics/obligation.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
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

Obligations::Obligations(std::vector<Obligation> items) : size_(items.size()) {
  if (items.empty()) return;
  items_ = std::make_shared<Obligation[]>(items.size());
  std::move(items.begin(), items.end(), items_.get());
}

std::shared_ptr<Obligation[]> Obligations::block_of(std::span<const Obligation> list) {
  auto block = std::make_shared<Obligation[]>(list.size());
  std::copy(list.begin(), list.end(), block.get());
  return block;
}

Obligation* Obligations::own() {
  if (items_ && items_.use_count() > 1) {
    items_ = block_of(std::as_const(*this).items());
  } else if (items_) {
    // Pairs with the release of the other holders' last decrement.
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  return items_.get();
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
  std::vector<Obligation> out;
  for (const Obligation& o : items())
    if (auto kept = o.for_seed(alt)) out.push_back(std::move(*kept));
  return Obligations(std::move(out));
}

Obligations Obligations::step(size_t pos, size_t alt) const {
  std::vector<Obligation> out;
  for (const Obligation& o : items())
    if (auto kept = o.step(pos, alt)) out.push_back(std::move(*kept));
  return Obligations(std::move(out));
}

std::vector<std::pair<size_t, size_t>> Obligations::prune(size_t nt, const engine::grammar::SPG& grammar) const {
  std::vector<std::pair<size_t, size_t>> out;
  const auto* alts = grammar.productions_at(nt);
  size_t n = alts ? alts->size() : 0;
  if (n == 0) return out;
  std::unordered_set<size_t> chosen;
  for (const Obligation& o : items())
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
  // The list is copied only when some obligation resolves.
  Obligations out;
  const std::span<const Obligation> list = items();
  for (size_t i = 0; i < list.size(); ++i) {
    const Obligation& o = list[i];
    if (!o.pending()) continue;
    Lexeme lexeme;
    std::optional<size_t> evidence;
    if (o.paths.has_step(pos, alt)) {
      lexeme = Lexeme{node.start, node.end, static_cast<uint8_t>(node.status != NodeStatus::Complete),
                      static_cast<uint8_t>(node.status != NodeStatus::Partial)};
      evidence = node.evidence;
    } else if (const BindingStatus* b = node.binding(o.name); b && b->tag == BindingStatus::Tag::Resolved) {
      lexeme = b->lexeme;
      evidence = b->evidence;
    } else {
      continue;
    }
    if (!out.items_) {
      out.items_ = block_of(list);
      out.size_ = size_;
    }
    Obligation& w = out.items_[i];
    w.lexeme = lexeme;
    w.evidence = evidence;
  }
  if (!out.items_) return *this;
  return out;
}

const Obligation* Obligations::find(std::string_view name) const {
  for (const Obligation& o : items())
    if (o.name == name) return &o;
  return nullptr;
}

void Obligations::append(const Obligations& more) {
  if (more.empty()) return;
  if (empty()) {
    *this = more;
    return;
  }
  auto block = std::make_shared<Obligation[]>(size_ + more.size_);
  const std::span<const Obligation> head = std::as_const(*this).items(), tail = more.items();
  std::copy(tail.begin(), tail.end(), std::copy(head.begin(), head.end(), block.get()));
  items_ = std::move(block);
  size_ += more.size_;
}

}  // namespace tavrel::semantics::obligation
