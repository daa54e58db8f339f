// Grammar text: load, write back, load again; then a few parses.
// Input: a grammar specification text.
//
// A grammar that loads writes a text that loads again into a grammar that
// writes the same text, unless it holds a form the writer does not quote:
// a name that is not a plain word, a literal with a quote or blank, a
// pattern with a slash or blank or one that does not read back, an empty
// alternative. Quoted literals in rule types print bare, after which only
// the productions must read back. Then a synthesizer feeds the grammar's
// literal tokens in turn, under small bounds, and its verdicts must agree
// with its trial parses.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/grammar/spg.h"
#include "engine/synth/synthesizer.h"
#include "fuzz_check.h"
#include "regex/ops.h"

using namespace tavrel;
using engine::grammar::SPG;

namespace {

bool has_blank(std::string_view s) { return s.find_first_of(" \t\r\n\f\v") != std::string_view::npos; }

// Names are written verbatim: only plain ones read back for sure.
bool plain(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// Whether the writer's text reads back as the same grammar.
bool writes_faithfully(const SPG& g) {
  for (const auto& [nt, rule] : g.nt_rules)
    if (!plain(nt) || !plain(rule)) return false;
  for (const auto& [name, alternatives] : g.productions) {
    if (!plain(name)) return false;
    for (const auto& production : alternatives) {
      if (production.rhs.empty()) return false;
      for (const auto& symbol : production.rhs) {
        if (symbol.binding && !plain(*symbol.binding)) return false;
        if (!symbol.is_terminal()) {
          if (!plain(symbol.name)) return false;
          continue;
        }
        if (auto lit = symbol.regex.literal_value()) {
          if (lit->find('\'') != std::string::npos || has_blank(*lit)) return false;
        } else {
          // Range bounds print unescaped, so a printed class need not read
          // back as the same expression.
          const std::string pattern = regex::ops::to_pattern(symbol.regex);
          if (pattern.find('/') != std::string::npos || has_blank(pattern)) return false;
          auto back = regex::Regex::from_str(pattern);
          if (!back || back.value() != symbol.regex) return false;
        }
      }
    }
  }
  return true;
}

// The productions section of a written text.
std::string productions_of(const std::string& written) {
  // A line of its own: production lines may hold the same words.
  const size_t rules = written.find("\n// --- Rules ---\n");
  return rules == std::string::npos ? written : written.substr(0, rules + 1);
}

// Whether a line outside the productions holds a single quote.
bool rules_quote(std::string_view text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (line.find("::=") == std::string_view::npos && line.find('\'') != std::string_view::npos) return true;
    start = end + 1;
  }
  return false;
}

// Feeds the literal tokens one after another (a blank between them) while
// the input stays alive; every trial must agree with the verdict after it.
void parse_some(const SPG& g, const std::string& where) {
  if (!g.tokenizer || !g.start) return;
  engine::synth::Synthesizer s(g, "");
  s.set_limits({.max_nodes = 5000, .max_steps = 20000});
  s.set_text_budget(1 << 16);
  std::vector<std::string> tokens = g.tokenizer->specials();
  if (tokens.size() > 6) tokens.resize(6);
  tokens.push_back(" ");
  tokens.push_back("");
  const typing::context::Context none;
  for (int step = 0; step < 6; ++step) {
    const auto mask = s.mask(tokens);
    size_t pick = tokens.size();
    for (size_t i = 0; i < tokens.size(); ++i) {
      auto tried = s.try_feed(tokens[i]);
      CHECK(tried.ok() == mask[i], where + "\ninput: " + s.input() + "\ntoken: " + tokens[i]);
      if (!tried) CHECK(tried.error().rfind("try_feed failed: ", 0) == 0, tried.error());
      if (tried && pick == tokens.size() && !tokens[i].empty()) pick = i;
    }
    if (pick == tokens.size()) return;
    auto fed = s.feed_with(tokens[pick], none);
    CHECK(fed.ok(), where + "\ninput: " + s.input() + "\nerror: " + fed.error());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = tavrel::fuzz::as_text(std::string_view(reinterpret_cast<const char*>(data), size));
  auto loaded = SPG::load(text);
  if (!loaded) {
    CHECK(!loaded.error().empty(), text);
    return 0;
  }
  const SPG& g = loaded.value();
  const std::string first = g.to_spec_string();
  if (writes_faithfully(g)) {
    const std::string where = "text:\n" + text + "\nwritten:\n" + first;
    // Rule types print quoted literals bare (so 'Int' may no longer read,
    // and 'Any' reads as the top type): the rules section must read back
    // the same only when no rule text quotes; the productions always.
    const std::string productions = productions_of(first);
    auto alone = SPG::load(productions);
    CHECK(alone.ok(), where + "\nerror: " + alone.error());
    CHECK(productions_of(alone.value().to_spec_string()) == productions, where);
    if (!rules_quote(text)) {
      auto again = SPG::load(first);
      CHECK(again.ok(), where + "\nerror: " + again.error());
      const std::string second = again.value().to_spec_string();
      CHECK(second == first, where + "\nwritten again:\n" + second);
    }
  }
  parse_some(g, "text:\n" + text);
  return 0;
}
