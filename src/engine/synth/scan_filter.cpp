// Which segment texts some terminal of the grammar can scan.
#include "engine/synth/scan_filter.h"

#include "engine/parse/literal_match.h"
#include "regex/ops.h"

namespace tavrel::engine::synth {

// Visits every production of every nonterminal and records each terminal regex once, so a terminal
// repeated across productions keeps the slot of its first appearance.
Terminals distinct_terminals(const grammar::SPG& grammar) {
  Terminals out;
  for (size_t i = 0; i < grammar.nonterminals.size(); ++i) {
    const auto* alts = grammar.productions_at(i);
    if (!alts) continue;
    for (const auto& prod : *alts)
      for (const auto& sym : prod.rhs) {
        if (!sym.is_terminal() || out.position.count(sym.regex)) continue;
        if (auto text = sym.regex.literal_value()) {
          out.position.emplace(sym.regex, out.literals.size());
          out.literals.push_back(std::move(*text));
        } else {
          // This index counts within the expressions only; once all literals are known it is
          // raised by their count, e.g. with 3 literals the first expression's 0 becomes 3.
          out.position.emplace(sym.regex, out.expressions.size());
          out.expressions.push_back(sym.regex);
        }
      }
  }
  // The expressions come after every literal.
  for (const regex::Regex& re : out.expressions) out.position[re] += out.literals.size();
  return out;
}

// Keeps the two lists in the order distinct_terminals built them, so byte i of a text's kinds
// lines up with Terminals::position.
ScanFilter::ScanFilter(const grammar::SPG& grammar) {
  Terminals t = distinct_terminals(grammar);
  literals_ = std::move(t.literals);
  expressions_ = std::move(t.expressions);
}

ScanFilter::Classes ScanFilter::classify(std::string_view text) const {
  Classes e;
  e.kinds.emplace();
  e.kinds->reserve(literals_.size() + expressions_.size());
  for (const std::string& lit : literals_) e.kinds->push_back(static_cast<char>(parse::literal_prefix_kind(lit, text)));
  try {
    for (const regex::Regex& re : expressions_)
      e.kinds->push_back(static_cast<char>(regex::ops::prefix_kind(re, text)));
  } catch (const regex::ops::TooLarge&) {
    // One expression too large drops the whole kinds string, and the ways are then worked out
    // below without it.
    e.kinds.reset();
  }
  if (e.kinds) {
    // A match (complete or still growing) scans anywhere; the start of one
    // only at the end.
    for (char k : *e.kinds) {
      const auto kind = static_cast<regex::ops::PrefixStatus::Kind>(k);
      // Complete or Extensible sets both bits; a later Prefix only ORs in kAtEnd, so it never
      // clears kAnywhere.
      if (kind == regex::ops::PrefixStatus::Kind::Complete || kind == regex::ops::PrefixStatus::Kind::Extensible)
        e.ways = kAnywhere | kAtEnd;
      else if (kind == regex::ops::PrefixStatus::Kind::Prefix) e.ways |= kAtEnd;
    }
  } else {
    // A one-text language matches that text completely and its proper
    // prefixes as a start.
    for (const std::string& lit : literals_) {
      if (lit == text) {
        e.ways = kAnywhere | kAtEnd;
        break;
      }
      // A longer literal that starts with the text can still be completed, e.g. literal "let" and
      // text "le" give kAtEnd only.
      if (lit.size() > text.size() && lit.compare(0, text.size(), text) == 0) e.ways |= kAtEnd;
    }
    // Stops once kAnywhere is set, since no later expression can add a bit.
    for (size_t i = 0; !(e.ways & kAnywhere) && i < expressions_.size(); ++i) {
      switch (regex::ops::prefix_match(expressions_[i], text).kind) {
        case regex::ops::PrefixStatus::Kind::Extensible:
        case regex::ops::PrefixStatus::Kind::Complete: e.ways = kAnywhere | kAtEnd; break;
        case regex::ops::PrefixStatus::Kind::Prefix: e.ways |= kAtEnd; break;
        case regex::ops::PrefixStatus::Kind::NoMatch: break;
      }
    }
  }
  // A ways of 0 means no terminal scans the text anywhere.
  return e;
}

}  // namespace tavrel::engine::synth
