// The specification writer: productions section here, rules section from
// the rules loader.
#include "engine/grammar/spg.h"
#include "regex/to_pattern.h"
#include "typing/loader.h"

namespace tavrel::engine::grammar {

std::string SPG::format_symbol(const Symbol& symbol) {
  std::string out;
  if (symbol.is_terminal()) {
    // A terminal whose regex has a literal value is written in single quotes; any other terminal
    // is written as /pattern/. A bound literal "+" with binding "op" becomes "'+'[op]".
    if (auto lit = symbol.regex.literal_value()) {
      out = "'" + *lit + "'";
    } else {
      out = "/" + regex::ops::to_pattern(symbol.regex) + "/";
    }
  } else {
    out = symbol.name;
  }
  if (symbol.binding) out += "[" + *symbol.binding + "]";
  return out;
}

namespace {

void append_alternative(std::string& out, const Production& p) {
  for (size_t k = 0; k < p.rhs.size(); ++k) {
    if (k) out += ' ';
    out += SPG::format_symbol(p.rhs[k]);
  }
}

}  // namespace

std::string SPG::to_spec_string() const {
  // Nonterminals keep their registration order, but the start is moved to the end, so load_ebnf's
  // rule of taking the last new name as start reads the same start back.
  std::vector<const std::string*> order;
  for (const std::string& nt : nonterminals) {
    if (start && nt == *start) continue;
    // A nonterminal with no alternatives is left out of the text.
    if (auto it = productions.find(nt); it != productions.end() && !it->second.empty()) order.push_back(&nt);
  }
  if (start) {
    if (auto it = productions.find(*start); it != productions.end() && !it->second.empty()) order.push_back(&*start);
  }

  std::string out = "// --- Productions ---\n";
  for (const std::string* nt : order) {
    const std::vector<Production>& alts = productions.at(*nt);
    // The type fragment is written with "*", which takes precedence over writing a bound rule.
    if (ty && *nt == *ty) {
      out += *nt + "*";
    } else if (auto r = nt_rules.find(*nt); r != nt_rules.end()) {
      out += *nt + "(" + r->second + ")";
    } else {
      out += *nt;
    }
    for (size_t j = 0; j < alts.size(); ++j) {
      // The first alternative follows " ::= " and later ones follow " | ", all on one line, so no
      // continuation lines are needed.
      out += j == 0 ? " ::= " : " | ";
      append_alternative(out, alts[j]);
    }
    out += '\n';
  }
  // The blank line closes the productions block, so split_blocks starts the rules section as a new
  // block.
  out += '\n';
  out += typing::loader::save(*this);
  return out;
}

}  // namespace tavrel::engine::grammar
