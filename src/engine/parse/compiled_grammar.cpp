// Resolving a grammar once for its parsers.
#include "engine/parse/compiled_grammar.h"

#include <unordered_map>
#include <utility>

#include "engine/parse/chart.h"

namespace tavrel::engine::parse {

// Lays the alternatives out flat. first_[i] is where nonterminal i's alternatives begin in alts_,
// and syms_, transparent_ and obligations_ grow in step with alts_. One closing entry is added, so
// nonterminals with 2 and 3 alternatives give first_ = {0, 2, 5}.
CompiledGrammar::CompiledGrammar(grammar::SPG g, const semantics::runtime::TypingRuntime& runtime)
    : grammar_(std::move(g)), programs_(runtime.programs) {
  typed_ = programs_ && !programs_->empty();
  const size_t count = grammar_.nonterminals.size();
  // Structurally equal terminals share one id, so their classifications
  // share cache entries.
  std::unordered_map<regex::Regex, size_t, regex::RegexHash> ids;
  std::unordered_map<std::string, size_t> index;
  for (size_t n = 0; n < count; ++n) index.emplace(grammar_.nonterminals[n], n);  // the first equal entry
  nts_.resize(count);
  first_.reserve(count + 1);
  for (size_t i = 0; i < count; ++i) {
    first_.push_back(alts_.size());
    nts_[i].program = runtime.program_for_prod(i);
    nts_[i].has_rule = grammar_.rule_of_prod(i) != nullptr;
    const auto* alts = grammar_.productions_at(i);
    // A nonterminal without productions still gets its first_ entry, so its range of alternatives
    // is empty.
    if (!alts) continue;
    if (alts->size() > parser::kMaxAlternatives) too_large_ = grammar_.nonterminals[i];
    for (size_t j = 0; j < alts->size(); ++j) {
      const auto& rhs = (*alts)[j].rhs;
      if (rhs.size() >= parser::kMaxAlternatives) too_large_ = grammar_.nonterminals[i];
      std::vector<Symbol>& out = syms_.emplace_back(rhs.size());
      for (size_t k = 0; k < rhs.size(); ++k) {
        const grammar::Symbol& s = rhs[k];
        Symbol& info = out[k];
        info.bound = s.binding.has_value();
        if (s.is_terminal()) {
          info.terminal = true;
          // An equal expression seen before keeps its id; only its first occurrence is stored,
          // under the next dense id.
          auto [it, fresh] = ids.emplace(s.regex, terminals_.size());
          if (fresh) terminals_.push_back(s.regex);
          info.terminal_id = it->second;
          info.literal = s.regex.literal_value();
        } else if (auto it = index.find(s.name); it != index.end()) {
          // A symbol naming no known nonterminal leaves nt_index empty.
          info.nt_index = it->second;
        }
      }
      // syms is filled in after the loop, once syms_ has stopped growing; rhs points into
      // grammar_, which this object holds.
      alts_.push_back(Alternative{rhs.data(), nullptr, rhs.size()});
      transparent_.push_back(grammar_.is_transparent(i, j) ? 1 : 0);
      obligations_.push_back(semantics::obligation::Obligations::create(grammar_, i, j));
    }
  }
  first_.push_back(alts_.size());
  for (size_t i = 0; i < alts_.size(); ++i) alts_[i].syms = syms_[i].data();
  // Up to here too_large_ holds the name of the last offending nonterminal; from here it holds the
  // message.
  if (too_large_)
    too_large_ = "grammar too large: " + *too_large_ + " has more than " + std::to_string(parser::kMaxAlternatives) +
                 " alternatives or symbols in one";
  if (grammar_.start)
    if (auto it = index.find(*grammar_.start); it != index.end()) start_ = it->second;
}

// With first_ = {0, 2, 5}, nt 1 and alt 1 give index 3. Alt 3 gives 5, which is past nt 1's range,
// and nt 2 has no closing entry; both of these return the shared empty set.
const semantics::obligation::Obligations& CompiledGrammar::obligations(size_t nt, size_t alt) const {
  static const semantics::obligation::Obligations none;
  const size_t i = nt + 1 < first_.size() ? first_[nt] + alt : obligations_.size();
  return i < obligations_.size() && i < first_[nt + 1] ? obligations_[i] : none;
}

}  // namespace tavrel::engine::parse
