// FIRST and FOLLOW over a grammar's distinct terminals.
#include "engine/synth/terminal_follow.h"

#include <bit>
#include <optional>

#include "engine/synth/scan_filter.h"
#include "regex/ops.h"

namespace tavrel::engine::synth {

namespace {

// A symbol of an alternative, resolved: a terminal's number or a
// nonterminal's index.
struct Sym {
  bool terminal = false;
  size_t index = 0;
};

}  // namespace

TerminalFollow::TerminalFollow(const grammar::SPG& grammar) {
  // Numbered as distinct_terminals places them in a text's kinds.
  const Terminals terms = distinct_terminals(grammar);
  const size_t count = terms.position.size();
  if (count > 64 || !grammar.start) return;
  const auto& number = terms.position;

  // The alternatives of each nonterminal (by its first index, as the
  // parser resolves names), their symbols resolved.
  const size_t nts = grammar.nonterminals.size();
  std::vector<std::vector<std::vector<Sym>>> alts(nts);
  for (size_t n = 0; n < nts; ++n) {
    if (grammar.index_of(grammar.nonterminals[n]) != n) continue;
    const auto* prods = grammar.productions_at(n);
    if (!prods) continue;
    for (const auto& prod : *prods) {
      std::vector<Sym>& out = alts[n].emplace_back();
      for (const grammar::Symbol& s : prod.rhs) {
        if (s.is_terminal()) {
          auto it = number.find(s.regex);
          if (it == number.end()) return;
          out.push_back({true, it->second});
        } else {
          const std::optional<size_t> at = grammar.index_of(s.name);
          if (!at) return;
          out.push_back({false, *at});
        }
      }
    }
  }
  const std::optional<size_t> start = grammar.index_of(*grammar.start);
  if (!start) return;

  // FIRST and nullable, to a fixed point.
  std::vector<uint64_t> first(nts, 0);
  std::vector<uint8_t> nullable(nts, 0);
  // The terminals that can begin what follows position k of `rhs`, and
  // whether all of it can be empty.
  auto first_after = [&](const std::vector<Sym>& rhs, size_t k, bool& empty) {
    uint64_t set = 0;
    for (size_t i = k; i < rhs.size(); ++i) {
      if (rhs[i].terminal) {
        empty = false;
        return set | (uint64_t{1} << rhs[i].index);
      }
      set |= first[rhs[i].index];
      if (!nullable[rhs[i].index]) {
        empty = false;
        return set;
      }
    }
    empty = true;
    return set;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t n = 0; n < nts; ++n)
      for (const auto& rhs : alts[n]) {
        bool empty = false;
        const uint64_t set = first_after(rhs, 0, empty);
        if ((first[n] | set) != first[n] || (empty && !nullable[n])) {
          first[n] |= set;
          nullable[n] = nullable[n] || empty;
          changed = true;
        }
      }
  }
  // FOLLOW of nonterminals, then of terminals.
  std::vector<uint64_t> follow_nt(nts, 0);
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t n = 0; n < nts; ++n)
      for (const auto& rhs : alts[n])
        for (size_t k = 0; k < rhs.size(); ++k) {
          if (rhs[k].terminal) continue;
          bool empty = false;
          uint64_t set = first_after(rhs, k + 1, empty);
          if (empty) set |= follow_nt[n];
          uint64_t& into = follow_nt[rhs[k].index];
          if ((into | set) != into) {
            into |= set;
            changed = true;
          }
        }
  }
  follow_.assign(count, 0);
  for (size_t n = 0; n < nts; ++n)
    for (const auto& rhs : alts[n])
      for (size_t k = 0; k < rhs.size(); ++k) {
        if (!rhs[k].terminal) continue;
        bool empty = false;
        uint64_t set = first_after(rhs, k + 1, empty);
        if (empty) set |= follow_nt[n];
        follow_[rhs[k].index] |= set;
      }
  first_of_start_ = first[*start];
  usable_ = true;
}

uint64_t TerminalFollow::scanning(std::string_view kinds, bool last) const {
  if (!usable_ || kinds.size() > 64) return kAll;
  using Kind = regex::ops::PrefixStatus::Kind;
  uint64_t set = 0;
  for (size_t i = 0; i < kinds.size(); ++i) {
    const auto kind = static_cast<Kind>(kinds[i]);
    if (kind == Kind::Complete || kind == Kind::Extensible || (last && kind == Kind::Prefix)) set |= uint64_t{1} << i;
  }
  return set;
}

bool TerminalFollow::may_follow(uint64_t before, uint64_t after) const {
  if (!usable_) return true;
  if (follow_.size() < 64) before &= (uint64_t{1} << follow_.size()) - 1;
  for (; before; before &= before - 1)
    if (follow_[static_cast<size_t>(std::countr_zero(before))] & after) return true;
  return false;
}

}  // namespace tavrel::engine::synth
