// Completeness analysis of a grammar and its typing rules.
#include "typing/complete.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "engine/grammar/spg.h"

namespace tavrel::typing::complete {

namespace {

using engine::grammar::Production;
using engine::grammar::SPG;
using NameSet = std::unordered_set<std::string>;

// Terminals are skipped, so an alternative with no nonterminals passes for any sets.
bool all_nonterminals_in(const Production& alt, const NameSet& a, const NameSet* b = nullptr) {
  for (const auto& sym : alt.rhs) {
    if (!sym.is_nonterminal()) continue;
    if (a.count(sym.name)) continue;
    if (b && b->count(sym.name)) continue;
    return false;
  }
  return true;
}

// Least fixpoint: a nonterminal becomes productive once one alternative uses only productive
// nonterminals; terminal-only alternatives seed it, and passes repeat until one adds nothing.
NameSet productive(const SPG& g) {
  NameSet p;
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [nt, alts] : g.productions) {
      if (p.count(nt)) continue;
      for (const auto& alt : alts) {
        if (all_nonterminals_in(alt, p)) {
          p.insert(nt);
          grew = true;
          break;
        }
      }
    }
  }
  return p;
}

// A conclusion that can stand for any type: no atom, or one variable / ⊤.
bool universal_conclusion(const rule::TypingRule& r) {
  const auto& atoms = r.conclusion.ty.atoms;
  if (atoms.size() > 1) return false;
  if (atoms.size() == 1 && atoms[0].kind != types::Atom::Kind::Var && atoms[0].kind != types::Atom::Kind::Top) {
    return false;
  }
  // A conclusion that also extends the context is not universal.
  return r.conclusion.extensions.empty();
}

bool universal_alternative(const rule::TypingRule& r, const Production& alt, const NameSet& u, const NameSet& p) {
  // Each premise must be an ascription of a term bound by a nonterminal of the alternative that is
  // already universal; a rule with premises never holds for an empty alternative.
  if (!r.premises.empty()) {
    if (alt.rhs.empty()) return false;
    for (const auto& prem : r.premises) {
      const auto* a = std::get_if<rule::Ascription>(&prem.judgment);
      if (!a) return false;
      bool found = std::any_of(alt.rhs.begin(), alt.rhs.end(), [&](const engine::grammar::Symbol& s) {
        return s.is_nonterminal() && s.binding && *s.binding == a->term && u.count(s.name);
      });
      if (!found) return false;
    }
  }
  // The remaining nonterminals need only be universal or productive.
  return all_nonterminals_in(alt, u, &p);
}

// Fixpoint like productive: a nonterminal without a rule, or whose rule name is not in g.rules,
// joins through a transparent alternative holding a universal nonterminal; one with a universal
// conclusion joins through any universal alternative. A rule whose conclusion is not universal
// never joins.
NameSet universal(const SPG& g, const NameSet& p) {
  NameSet u;
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [nt, alts] : g.productions) {
      if (u.count(nt)) continue;
      const rule::TypingRule* r = nullptr;
      if (auto it = g.nt_rules.find(nt); it != g.nt_rules.end()) {
        if (auto rit = g.rules.find(it->second); rit != g.rules.end()) r = &rit->second;
      }
      bool joins = false;
      if (!r) {
        auto index = g.index_of(nt);
        for (size_t j = 0; index && j < alts.size() && !joins; ++j) {
          if (!g.is_transparent(*index, j)) continue;
          joins = std::any_of(alts[j].rhs.begin(), alts[j].rhs.end(),
                              [&](const engine::grammar::Symbol& s) { return s.is_nonterminal() && u.count(s.name); });
        }
      } else if (universal_conclusion(*r)) {
        joins = std::any_of(alts.begin(), alts.end(),
                            [&](const Production& alt) { return universal_alternative(*r, alt, u, p); });
      }
      if (joins) {
        u.insert(nt);
        grew = true;
      }
    }
  }
  return u;
}

}  // namespace

RealizabilityClass completeness(const SPG& g) {
  // With no typing rules the class is Syntactic and no sort is checked.
  if (g.rules.empty()) return {RealizabilityClass::Kind::Syntactic, {}};
  NameSet p = productive(g);
  NameSet u = universal(g, p);

  // Collects the sorts ascribed by rule premises: a bound nonterminal gives its own name, and a
  // bound terminal gives the rule's nonterminal and binding, as in expr[x] for binding x under
  // expr.
  std::set<std::string> sorts;  // ordered by bytes, each once
  for (const auto& [nt, rule_name] : g.nt_rules) {
    auto rit = g.rules.find(rule_name);
    if (rit == g.rules.end()) continue;
    NameSet ascribed;
    for (const auto& prem : rit->second.premises) {
      if (const auto* a = std::get_if<rule::Ascription>(&prem.judgment)) ascribed.insert(a->term);
    }
    // Rules with no ascription premise add no sort.
    if (ascribed.empty()) continue;
    auto pit = g.productions.find(nt);
    if (pit == g.productions.end()) continue;
    for (const auto& alt : pit->second) {
      for (const auto& sym : alt.rhs) {
        if (!sym.binding || !ascribed.count(*sym.binding)) continue;
        sorts.insert(sym.is_nonterminal() ? sym.name : nt + "[" + *sym.binding + "]");
      }
    }
  }
  std::vector<std::string> uninhabited;
  for (const std::string& s : sorts) {
    if (!u.count(s)) uninhabited.push_back(s);
  }
  // If every collected sort is universal the result is Inhabited; otherwise the uninhabited ones
  // are returned with Sound, in byte order.
  if (uninhabited.empty()) return {RealizabilityClass::Kind::Inhabited, {}};
  return {RealizabilityClass::Kind::Sound, std::move(uninhabited)};
}

}  // namespace tavrel::typing::complete
