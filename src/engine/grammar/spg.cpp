// The grammar object: registration of nonterminals and the queries that
// the parser and the typing layer make by index.
#include "engine/grammar/spg.h"

#include <algorithm>

namespace tavrel::engine::grammar {

// The tokenizer optional holds a value from construction on.
SPG::SPG() : tokenizer(Tokenizer()) {}

void SPG::register_nonterminal(const std::string& nt) {
  // indexed_ counts the entries covered by index_. A different size means nonterminals was edited
  // directly, so the map is rebuilt; if a name appears twice, emplace keeps its first position.
  if (indexed_ != nonterminals.size()) {
    // The public list was edited directly: index it again, first entry wins.
    index_.clear();
    for (size_t i = 0; i < nonterminals.size(); ++i) index_.emplace(nonterminals[i], i);
    indexed_ = nonterminals.size();
  }
  // A name that already has productions or is already indexed is not added again, so repeated
  // registration changes nothing.
  if (productions.count(nt) != 0 || index_.find(std::string_view(nt)) != index_.end()) return;
  nonterminals.push_back(nt);
  index_.emplace(nt, nonterminals.size() - 1);
  indexed_ = nonterminals.size();
}

void SPG::add_production(std::string nt, Production production) {
  // Registration comes before the insert, so the productions check in register_nonterminal sees a
  // new name as absent.
  register_nonterminal(nt);
  productions[std::move(nt)].push_back(std::move(production));
}

Status SPG::bind_nt_rule(std::string nt, std::string rule) {
  auto it = nt_rules.find(nt);
  if (it != nt_rules.end()) {
    // Binding the same rule again is accepted; only a different rule name fails.
    if (it->second != rule) {
      return Err{"Conflicting typing rules for nonterminal " + nt + ": " + it->second + " vs " + rule};
    }
  } else {
    nt_rules.emplace(nt, std::move(rule));
  }
  // Binding a rule registers the name even when it has no productions.
  register_nonterminal(nt);
  return {};
}

std::optional<size_t> SPG::index_of(std::string_view nt) const {
  // The map is used only while it matches the list size, and each hit is checked against the list.
  // Otherwise a linear scan finds the first equal entry.
  if (indexed_ == nonterminals.size()) {
    auto it = index_.find(nt);
    if (it == index_.end()) return std::nullopt;
    if (it->second < nonterminals.size() && nonterminals[it->second] == nt) return it->second;
  }
  for (size_t i = 0; i < nonterminals.size(); ++i) {
    if (nonterminals[i] == nt) return i;
  }
  return std::nullopt;
}

const std::vector<Production>* SPG::productions_at(size_t i) const {
  if (i >= nonterminals.size()) return nullptr;
  auto it = productions.find(nonterminals[i]);
  if (it == productions.end()) return nullptr;
  return &it->second;
}

const Production* SPG::prod_ref(size_t i, size_t j) const {
  const std::vector<Production>* alts = productions_at(i);
  if (alts == nullptr || j >= alts->size()) return nullptr;
  return &(*alts)[j];
}

std::optional<Production> SPG::prod(size_t i, size_t j) const {
  const Production* p = prod_ref(i, j);
  if (p == nullptr) return std::nullopt;
  // Returns a copy; prod_ref gives access without copying.
  return *p;
}

const typing::rule::TypingRule* SPG::rule_of_prod(size_t i) const {
  if (i >= nonterminals.size()) return nullptr;
  // The lookup has two steps, nonterminal to rule name and then rule name to rule. It returns null
  // when the bound rule name has no loaded rule.
  auto name = nt_rules.find(nonterminals[i]);
  if (name == nt_rules.end()) return nullptr;
  auto rule = rules.find(name->second);
  if (rule == rules.end()) return nullptr;
  return &rule->second;
}

// Collects the binding names from every alternative of every nonterminal bound to this rule.
std::unordered_set<std::string> SPG::rule_bindings(std::string_view rule) const {
  std::unordered_set<std::string> out;
  for (const auto& [nt, name] : nt_rules) {
    if (name != rule) continue;
    auto it = productions.find(nt);
    if (it == productions.end()) continue;
    for (const Production& p : it->second) {
      for (const Symbol& s : p.rhs) {
        if (s.binding) out.insert(*s.binding);
      }
    }
  }
  return out;
}

bool SPG::is_transparent(size_t i, size_t j) const {
  // A nonterminal with a bound rule is never transparent.
  if (i < nonterminals.size() && nt_rules.count(nonterminals[i]) != 0) return false;
  const Production* p = prod_ref(i, j);
  if (p == nullptr) return false;
  size_t nts = 0;
  for (const Symbol& s : p->rhs) {
    if (s.is_nonterminal()) {
      ++nts;
    } else if (s.binding) {
      return false;
    }
  }
  // An alternative is transparent when it has exactly one nonterminal and no bound terminal. For
  // example, "'(' T ')'" is transparent, while "T '+'[op] T" is not.
  return nts == 1;
}

}  // namespace tavrel::engine::grammar
