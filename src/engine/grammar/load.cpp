// The specification loader and the structured builder.
#include "engine/grammar/load.h"

#include <unordered_set>

#include "engine/grammar/production_text.h"
#include "support/text.h"
#include "typing/loader.h"

namespace tavrel::engine::grammar {

namespace load {

namespace {

struct Block {
  // The views point into the text given to split_blocks, so a Block must not outlive that text.
  std::vector<std::string_view> lines;  // trimmed, comments dropped
};

// Blocks are runs of non-blank lines; a carriage return before a line feed
// is whitespace to the trim, so it needs no special case.
std::vector<Block> split_blocks(std::string_view text) {
  std::vector<Block> blocks;
  Block current;
  bool open = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    // Trimming also removes the carriage return of CRLF line ends, as the comment above notes.
    const std::string_view line = support::text::trim(text.substr(pos, nl - pos));
    // For a last line without a line feed, nl equals the size, so this step ends the loop.
    pos = nl + 1;
    if (line.empty()) {
      // A block made only of comment lines is open but has no lines, so it is dropped.
      if (open && !current.lines.empty()) blocks.push_back(std::move(current));
      current = Block{};
      open = false;
      continue;
    }
    open = true;
    // A comment line is recognised only by a leading "//" after the trim. It keeps the block open,
    // so a comment between two lines does not split the block.
    if (line.substr(0, 2) == "//") continue;
    current.lines.push_back(line);
  }
  if (open && !current.lines.empty()) blocks.push_back(std::move(current));
  return blocks;
}

bool contains_production(const Block& b) {
  for (std::string_view line : b.lines) {
    if (line.find("::=") != std::string_view::npos) return true;
  }
  return false;
}

struct Loader {
  SPG grammar;
  // Left-hand names in the order they were first seen; the set below makes each name appear only
  // once.
  std::vector<std::string> first_appearance;
  std::unordered_set<std::string> appeared;

  Status production(std::string_view line) {
    auto sides = production_text::parse_production(line);
    if (!sides.ok()) return Err{sides.take_error()};
    auto [name, rule] = production_text::parse_nonterminal(sides->first);
    // A trailing "*" marks the type fragment; for example, "Type *" becomes "Type". Naming the
    // same fragment again is allowed, but a second, different name fails.
    if (!name.empty() && name.back() == '*') {
      name = std::string(support::text::trim(std::string_view(name).substr(0, name.size() - 1)));
      if (grammar.ty && *grammar.ty != name) return Err{"two type fragments: " + *grammar.ty + ", " + name};
      grammar.ty = name;
    }
    // The right-hand side is parsed only after the type-fragment check, so a fragment conflict is
    // reported before any syntax error on the right.
    auto rhs = production_text::parse_rhs(sides->second);
    if (!rhs.ok()) return Err{rhs.take_error()};
    if (appeared.insert(name).second) first_appearance.push_back(name);
    // SPG's constructor already sets a tokenizer; this only matters when the optional was reset.
    if (!grammar.tokenizer) grammar.tokenizer.emplace();
    // Every quoted literal becomes a tokenizer special, so it is split out as its own token.
    for (std::string& lit : rhs->literals) grammar.tokenizer->add_special(std::move(lit));
    if (rule) {
      // Binding happens before the alternatives are added. A conflicting rule for the same name
      // stops the load with the error from bind_nt_rule.
      auto st = grammar.bind_nt_rule(name, *rule);
      if (!st.ok()) return st;
    }
    // Alternatives from repeated productions of the same name are appended after the earlier ones.
    for (auto& alt : rhs->alternatives) grammar.add_production(name, Production{std::move(alt)});
    return {};
  }
};

}  // namespace

Result<std::pair<SPG, std::vector<std::string>>> load_ebnf(std::string_view text) {
  Loader loader;
  std::vector<std::string> rule_blocks;
  for (const Block& block : split_blocks(text)) {
    // A block with no "::=" in any line is a rule block. Its lines are rejoined with "\n" and kept
    // in text order for the rules loader.
    if (!contains_production(block)) {
      std::string joined;
      for (size_t i = 0; i < block.lines.size(); ++i) {
        if (i) joined += '\n';
        joined += block.lines[i];
      }
      rule_blocks.push_back(std::move(joined));
      continue;
    }
    std::string current;
    bool have = false;
    for (std::string_view line : block.lines) {
      // A "::=" line first finishes the pending production and then starts a new one.
      if (line.find("::=") != std::string_view::npos) {
        if (have) {
          auto st = loader.production(current);
          if (!st.ok()) return Err{st.take_error()};
        }
        current.assign(line);
        have = true;
      } else if (have && line.front() == '|') {
        current += ' ';
        current += line;
      } else if (have) {
        // A stray line ends the production it follows and is otherwise ignored.
        auto st = loader.production(current);
        if (!st.ok()) return Err{st.take_error()};
        have = false;
      }
    }
    // Flushes the block's last production.
    if (have) {
      auto st = loader.production(current);
      if (!st.ok()) return Err{st.take_error()};
    }
  }
  if (!loader.grammar.start && !loader.first_appearance.empty()) {
    // When no start is set, the start is the last name to appear for the first time: A, B, C in
    // that order give C. to_spec_string writes the start last to match this.
    loader.grammar.start = loader.first_appearance.back();
  }
  return std::pair<SPG, std::vector<std::string>>{std::move(loader.grammar), std::move(rule_blocks)};
}

}  // namespace load

Result<SPG> SPG::load(std::string_view text) {
  auto first = load::load_ebnf(text);
  if (!first.ok()) return Err{first.take_error()};
  SPG grammar = std::move(first->first);
  // The rule blocks go to the typing loader only after every production block is read, so rules
  // may refer to nonterminals of any block.
  auto loaded = typing::loader::load(first->second);
  if (!loaded.ok()) return Err{loaded.take_error()};
  // A rule whose name already exists replaces the earlier one.
  for (auto& [name, rule] : loaded->rules) grammar.rules.insert_or_assign(name, std::move(rule));
  grammar.rewrites = std::move(loaded->rewrites);
  grammar.build_bindings();
  // The binding check runs right after build_bindings, before the tokenizer is built and before
  // the final check.
  if (grammar.bindings_overflowed()) return Err{SPG::kBindingLimitError};
  if (!grammar.tokenizer) grammar.tokenizer.emplace();
  grammar.tokenizer->build();
  // The cross-check of grammar and rules runs last, once productions, rules, rewrites, bindings
  // and tokenizer are all in place.
  auto checked = typing::loader::check(grammar);
  if (!checked.ok()) return Err{checked.take_error()};
  return grammar;
}

Result<SPG> SPG::assemble(std::vector<load::ProductionEntry> productions, std::vector<typing::rule::TypingRule> rules,
                          std::vector<std::pair<std::string, std::string>> rewrites, std::optional<std::string> start,
                          std::optional<std::string> ty) {
  SPG grammar;
  std::optional<std::string> last_entry;
  for (load::ProductionEntry& entry : productions) {
    for (std::vector<load::Sym>& alt : entry.alternatives) {
      Production p;
      p.rhs.reserve(alt.size());
      for (load::Sym& sym : alt) {
        switch (sym.kind) {
          case load::Sym::Kind::Nonterminal:
            p.rhs.push_back(Symbol::nonterminal(std::move(sym.text), std::move(sym.binding)));
            break;
          case load::Sym::Kind::Literal: {
            if (!grammar.tokenizer) grammar.tokenizer.emplace();
            // The text is copied, not moved, because the literal regex on the next line still
            // needs it.
            grammar.tokenizer->add_special(sym.text);
            p.rhs.push_back(Symbol::terminal(regex::Regex::literal(sym.text), std::move(sym.binding)));
            break;
          }
          case load::Sym::Kind::Regex: {
            // A pattern that does not parse stands for its own text.
            auto re = regex::Regex::from_str(sym.text);
            regex::Regex value = re.ok() ? std::move(re).value() : regex::Regex::literal(sym.text);
            p.rhs.push_back(Symbol::terminal(std::move(value), std::move(sym.binding)));
            break;
          }
        }
      }
      // An entry with no alternatives adds nothing here; its name is registered only if it binds a
      // rule.
      grammar.add_production(entry.name, std::move(p));
    }
    if (entry.rule) {
      auto st = grammar.bind_nt_rule(entry.name, *entry.rule);
      if (!st.ok()) return Err{st.take_error()};
    }
    // The last entry in the list becomes the default start, even when its name was already seen in
    // an earlier entry.
    last_entry = std::move(entry.name);
  }
  for (typing::rule::TypingRule& rule : rules) {
    // The name is copied first because the rule itself is moved into the map on the next line.
    std::string name = rule.name;
    grammar.rules.insert_or_assign(std::move(name), std::move(rule));
  }
  grammar.rewrites = std::move(rewrites);
  grammar.ty = std::move(ty);
  // An explicit start wins; otherwise the last entry's name is used, or no start at all when the
  // list is empty.
  grammar.start = start ? std::move(start) : std::move(last_entry);
  if (!grammar.tokenizer) grammar.tokenizer.emplace();
  // Here the tokenizer is built before the bindings, while SPG::load builds the bindings first.
  grammar.tokenizer->build();
  grammar.build_bindings();
  if (grammar.bindings_overflowed()) return Err{SPG::kBindingLimitError};
  auto checked = typing::loader::check(grammar);
  if (!checked.ok()) return Err{checked.take_error()};
  return grammar;
}

}  // namespace tavrel::engine::grammar
