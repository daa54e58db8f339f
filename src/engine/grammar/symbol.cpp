// Symbols and the reading of one symbol token of a production line.
#include "engine/grammar/symbol.h"

#include <utility>

#include "engine/debug.h"

namespace tavrel::engine::grammar::symbol {

// Builds a nonterminal reference; the regex member keeps its default value, and operator== still
// compares it.
Symbol Symbol::nonterminal(std::string name, std::optional<std::string> binding) {
  Symbol s;
  s.kind = Kind::Nonterminal;
  s.name = std::move(name);
  s.binding = std::move(binding);
  return s;
}

Symbol Symbol::terminal(regex::Regex regex, std::optional<std::string> binding) {
  Symbol s;
  s.kind = Kind::Terminal;
  s.regex = std::move(regex);
  s.binding = std::move(binding);
  return s;
}

// The first and last bytes pick the kind: a quoted literal, a slashed pattern, or else a
// nonterminal name. A mismatched pair such as 'a" falls through to a nonterminal.
Result<Symbol> Symbol::new_(std::string text) {
  if (debug::is_debug_enabled(debug::DebugLevel::TRACE, "grammar")) {
    debug::write_trace("grammar", "Creating symbol from value: " + text);
  }
  const size_t n = text.size();
  if (n >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
    // With the quotes stripped, 'ab' (n = 4) gives substr(1, 2) = ab, and '' gives an empty
    // literal.
    return terminal(regex::Regex::literal(std::string_view(text).substr(1, n - 2)));
  }
  // Requiring n >= 3 makes a lone "//" a nonterminal name rather than an empty pattern. A pattern
  // that fails to compile returns its error as is.
  if (n >= 3 && text.front() == '/' && text.back() == '/') {
    auto re = regex::Regex::from_str(std::string_view(text).substr(1, n - 2));
    if (!re.ok()) return Err{re.take_error()};
    return terminal(std::move(re).value());
  }
  // Everything else, the empty text included, names a nonterminal.
  return nonterminal(std::move(text));
}

}  // namespace tavrel::engine::grammar::symbol
