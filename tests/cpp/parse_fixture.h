// Small grammars for the parser and synthesizer tests, built through the
// grammar model directly: rules are written as lists of symbol words, where
// 'lit' is a literal terminal (registered as a tokenizer special), %name is
// a terminal from the fixture's named expressions, anything else is a
// nonterminal, and a ":b" suffix attaches the binding b.
#pragma once

#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/grammar/spg.h"
#include "engine/structure/ast.h"
#include "regex/regex.h"

namespace tavrel::testing {

inline regex::Regex word_re() {  // [a-z]+
  return regex::Regex::plus(regex::Regex::range(U'a', U'z'));
}
inline regex::Regex digits_re() {  // [0-9]+
  return regex::Regex::plus(regex::Regex::range(U'0', U'9'));
}

class GrammarBuilder {
 public:
  GrammarBuilder& named(std::string name, regex::Regex re) {
    named_[name] = re;
    return *this;
  }
  // Adds one alternative; an empty list is the empty alternative.
  GrammarBuilder& alt(const std::string& nt, std::vector<std::string> symbols) {
    engine::grammar::Production p;
    for (std::string w : symbols) {
      std::optional<std::string> binding;
      if (auto colon = w.rfind(':'); colon != std::string::npos && colon > 0 && w.back() != '\'') {
        binding = w.substr(colon + 1);
        w = w.substr(0, colon);
      }
      if (w.size() >= 2 && w.front() == '\'' && w.back() == '\'') {
        std::string lit = w.substr(1, w.size() - 2);
        g_.tokenizer->add_special(lit);
        p.rhs.push_back(engine::grammar::Symbol::terminal(regex::Regex::literal(lit), binding));
      } else if (w.front() == '%') {
        p.rhs.push_back(engine::grammar::Symbol::terminal(named_.at(w.substr(1)), binding));
      } else {
        p.rhs.push_back(engine::grammar::Symbol::nonterminal(w, binding));
      }
    }
    g_.add_production(nt, std::move(p));
    if (!g_.start) g_.start = nt;
    return *this;
  }
  GrammarBuilder& start(std::string nt) {
    g_.start = std::move(nt);
    return *this;
  }
  engine::grammar::SPG build() {
    g_.build_bindings();
    return g_;
  }

 private:
  engine::grammar::SPG g_;
  std::map<std::string, regex::Regex> named_;
};

// Every root's tree text under a "Tree i:" header, as the Python layer
// writes it.
inline std::string forest_text(const engine::structure::ast::FusionAST& f) {
  std::string out;
  for (size_t i = 0; i < f.roots.size(); ++i) {
    out += "\nTree " + std::to_string(i) + ":\n";
    out += f.node(f.roots[i]).to_string();
  }
  return out;
}

}  // namespace tavrel::testing
