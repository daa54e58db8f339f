// The grammar's type questions, each built from the grammar alone on every
// call: its rewrite pairs, its type trees, its rules.
#include "typing/grammar_types.h"

#include <algorithm>

#include "engine/grammar/spg.h"
#include "typing/ir.h"
#include "typing/loader.h"
#include "typing/normalize.h"
#include "typing/syntax.h"
#include "typing/unify.h"

namespace tavrel::typing::grammar_types {

using engine::grammar::SPG;
using term::Term;

Result<Term> normal_form(const SPG& grammar, std::string_view text) {
  auto t = Term::parse(grammar, text);
  if (!t) return Err{t.take_error()};
  return normalize::normalizer_from_grammar(grammar).normalize(*t);
}

Result<std::optional<Bindings>> unify_texts(const SPG& grammar, std::string_view a, std::string_view b, bool modulo) {
  auto ta = Term::parse(grammar, a);
  if (!ta) return Err{ta.take_error()};
  auto tb = Term::parse(grammar, b);
  if (!tb) return Err{tb.take_error()};
  term::Substitution s;
  bool ok = modulo ? normalize::unify_modulo(normalize::normalizer_from_grammar(grammar), *ta, *tb, s, true)
                   : term::unify(*ta, *tb, s, true);
  if (!ok) return std::optional<Bindings>();
  Bindings out;
  out.reserve(s.size());
  for (const auto& [var, t] : s) out.emplace_back(var, syntax::render(grammar, term::apply(t, s)));
  return std::optional<Bindings>(std::move(out));
}

std::vector<std::pair<std::string, uint64_t>> constructor_signature(const SPG& grammar) {
  std::vector<std::pair<std::string, uint64_t>> out;
  for (const auto& [name, alternatives] : grammar.productions) {
    for (const auto& alternative : alternatives) {
      uint64_t arity = 0;
      for (const auto& symbol : alternative.rhs) arity += symbol.is_nonterminal() ? 1 : 0;
      out.emplace_back(name, arity);
    }
  }
  // Sorting by (name bytes, arity) and dropping repeats gives the list of
  // distinct pairs in its final order, whatever the map's order was.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Result<std::string> rule_listing(const SPG& grammar, std::string_view name) {
  auto it = grammar.rules.find(std::string(name));
  if (it == grammar.rules.end()) return Err{"no rule '" + std::string(name) + "'"};
  auto trees = loader::type_trees(grammar);
  return ir::compile(it->second, trees).to_string();
}

}  // namespace tavrel::typing::grammar_types
