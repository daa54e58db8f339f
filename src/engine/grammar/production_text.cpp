// Production text. The structural characters (quotes, slash, parentheses,
// bar, brackets) are ASCII, so the walks go byte by byte: UTF-8 never puts
// an ASCII byte inside a multi-byte character.
#include "engine/grammar/production_text.h"

#include <cstdint>
#include <unordered_set>

#include "support/text.h"
#include "support/utf8.h"

namespace tavrel::engine::grammar::production_text {

using support::text::is_white_space;
using support::text::trim;

Result<std::pair<std::string, std::string>> parse_production(std::string_view text) {
  // The first "::=" is used, so any later "::=" stays in the right-hand side. For example, "E ::=
  // a" gives ("E", "a").
  const size_t at = text.find("::=");
  if (at == std::string_view::npos) return Err{"Invalid production line: " + std::string(text)};
  return std::pair<std::string, std::string>{std::string(trim(text.substr(0, at))),
                                             std::string(trim(text.substr(at + 3)))};
}

std::pair<std::string, std::optional<std::string>> parse_nonterminal(std::string_view lhs) {
  // The first "(" and the last ")" are used, so the rule text may itself contain parentheses. For
  // example, "Expr(App)" gives ("Expr", "App").
  const size_t open = lhs.find('(');
  const size_t close = lhs.rfind(')');
  // A missing parenthesis, or a ")" before the "(", leaves the whole trimmed text as the name with
  // no rule.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return {std::string(trim(lhs)), std::nullopt};
  }
  std::string name(trim(lhs.substr(0, open)));
  const std::string_view rule = trim(lhs.substr(open + 1, close - open - 1));
  // "Expr()" gives the name with no rule.
  if (rule.empty()) return {std::move(name), std::nullopt};
  return {std::move(name), std::string(rule)};
}

namespace {

// Phase 1: the alternatives' texts, trimmed, empty ones dropped.
Result<std::vector<std::string_view>> split_alternatives(std::string_view rhs) {
  std::vector<std::string_view> pieces;
  // dq and sq track open double and single quotes; slash tracks an open /regex/ stretch.
  bool dq = false, sq = false, slash = false;
  int64_t depth = 0;
  size_t piece_start = 0;
  auto end_piece = [&](size_t end) {
    const std::string_view p = trim(rhs.substr(piece_start, end - piece_start));
    if (!p.empty()) pieces.push_back(p);
  };
  for (size_t i = 0; i < rhs.size(); ++i) {
    const char c = rhs[i];
    // Inside a slash stretch, every byte up to the next "/" is skipped, including quotes and bars.
    if (slash) {
      if (c == '/') slash = false;
      continue;
    }
    // A double quote toggles only outside single quotes, and a single quote only outside double
    // quotes, so "it's" stays one literal.
    if (c == '"' && !sq) {
      dq = !dq;
    } else if (c == '\'' && !dq) {
      sq = !sq;
    } else if (dq || sq) {
      // quoted: nothing is structure
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // An extra ")" makes depth negative, and no later "|" splits.
      --depth;
    } else if (c == '/') {
      slash = true;
    } else if (c == '|' && depth == 0) {
      end_piece(i);
      piece_start = i + 1;
    }
  }
  if (dq || sq) return Err{"Unclosed quotes in grammar rule: " + std::string(rhs)};
  // For example, "a | 'b|c' | /x|y/" gives the pieces "a", "'b|c'" and "/x|y/".
  end_piece(rhs.size());
  return pieces;
}

// Splits at White_Space characters, dropping empty tokens.
std::vector<std::string_view> split_tokens(std::string_view text) {
  std::vector<std::string_view> out;
  size_t pos = 0, start = 0;
  bool in_token = false;
  while (pos < text.size()) {
    size_t len = 0;
    // Decoding by character lets multi-byte white space separate tokens too.
    const char32_t c = support::utf8::decode(text, pos, len);
    if (is_white_space(c)) {
      if (in_token) out.push_back(text.substr(start, pos - start));
      in_token = false;
    } else if (!in_token) {
      in_token = true;
      start = pos;
    }
    pos += len;
  }
  if (in_token) out.push_back(text.substr(start));
  return out;
}

bool is_quoted(std::string_view s) {
  // Both ends must carry the same quote character. "''" counts as quoted, with an empty inner
  // text.
  return s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front();
}

}  // namespace

Result<Rhs> parse_rhs(std::string_view rhs) {
  auto pieces = split_alternatives(rhs);
  if (!pieces.ok()) return Err{pieces.take_error()};
  Rhs out;
  out.alternatives.reserve(pieces->size());
  // The views point into rhs, which outlives this function's use of them.
  std::unordered_set<std::string_view> seen_literals;
  for (std::string_view piece : *pieces) {
    std::vector<Symbol> symbols;
    bool epsilon = false;
    for (std::string_view token : split_tokens(piece)) {
      std::string_view text = token;
      std::optional<std::string> binding;
      // The binding is the text between the last "[" before the final "]" and that "]". For
      // example, "expr[e]" gives the text "expr" and the binding "e".
      if (token.back() == ']') {
        const size_t open = token.substr(0, token.size() - 1).rfind('[');
        if (open == std::string_view::npos) {
          return Err{"Malformed binding in token '" + std::string(token) + "': missing '['"};
        }
        const std::string_view name = token.substr(open + 1, token.size() - open - 2);
        if (name.empty()) return Err{"Empty binding name in token '" + std::string(token) + "'"};
        binding = std::string(name);
        text = token.substr(0, open);
      }
      // The token is matched byte for byte against the UTF-8 Greek letter epsilon.
      if (text == "ε") {
        if (binding) return Err{"Epsilon production cannot carry a binding"};
        // This catches ε after another symbol or a second ε; the check below catches a symbol
        // after ε.
        if (epsilon || !symbols.empty()) return Err{"Epsilon alternative cannot mix with other symbols"};
        epsilon = true;
        continue;
      }
      if (epsilon) return Err{"Epsilon alternative cannot mix with other symbols"};
      if (is_quoted(text)) {
        const std::string_view inner = text.substr(1, text.size() - 2);
        // Each inner text is recorded once, at its first appearance, across all alternatives of
        // this right-hand side.
        if (seen_literals.insert(inner).second) out.literals.emplace_back(inner);
      }
      // The whole text, quotes or slashes included, goes to Symbol::new_, and the binding is
      // attached afterwards.
      auto sym = Symbol::new_(std::string(text));
      if (!sym.ok()) return Err{sym.take_error()};
      sym->binding = std::move(binding);
      symbols.push_back(std::move(sym).value());
    }
    // An ε alternative is stored as an empty symbol list, as Production expects for the empty
    // text.
    if (epsilon) symbols.clear();
    out.alternatives.push_back(std::move(symbols));
  }
  return out;
}

}  // namespace tavrel::engine::grammar::production_text
