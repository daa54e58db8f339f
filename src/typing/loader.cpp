// Loading, checking and writing the rules section of a grammar text.
#include "typing/loader.h"

#include <algorithm>

#include "engine/grammar/inference_rule.h"
#include "engine/grammar/spg.h"
#include "typing/chars.h"
#include "typing/syntax.h"
#include "typing/term.h"

namespace tavrel::typing::loader {

namespace {

// Rewrite lines may use this arrow or the ASCII spelling "~>".
constexpr std::string_view kLeadsTo = "\u21DD";  // ⇝

// Lines of a block, trimmed, without blank lines and "//" comments.
std::vector<std::string> meaningful_lines(std::string_view block) {
  std::vector<std::string> out;
  size_t pos = 0;
  // Using <= reads a last line that has no newline; after a trailing newline pos equals the size,
  // and the empty line it yields is dropped.
  while (pos <= block.size()) {
    size_t nl = block.find('\n', pos);
    std::string_view line = block.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    std::string_view t = chars::trim(line);
    // Only lines whose trimmed text starts with "//" count as comments; a "//" later in a line
    // stays.
    if (!t.empty() && !t.starts_with("//")) out.emplace_back(t);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return out;
}

bool any_contains(const std::vector<std::string>& lines, std::string_view what) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(what) != std::string::npos; });
}

// Splits at the first arrow; both trimmed sides must be non-empty, so "a ⇝" gives no pair.
std::optional<std::pair<std::string, std::string>> split_pair(std::string_view line, std::string_view arrow) {
  size_t at = line.find(arrow);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view lhs = chars::trim(line.substr(0, at));
  std::string_view rhs = chars::trim(line.substr(at + arrow.size()));
  if (lhs.empty() || rhs.empty()) return std::nullopt;
  return std::make_pair(std::string(lhs), std::string(rhs));
}

}  // namespace

Result<Loaded> load(const std::vector<std::string>& blocks) {
  Loaded out;
  for (const std::string& block : blocks) {
    std::vector<std::string> lines = meaningful_lines(block);
    // A block with "::=" on any line is taken as productions and skipped whole.
    if (lines.empty() || any_contains(lines, "::=")) continue;
    // One arrow anywhere makes every line of the block a rewrite line, and any line that does not
    // split fails the whole load with that line in the message.
    if (any_contains(lines, kLeadsTo) || any_contains(lines, "~>")) {
      for (const std::string& line : lines) {
        // ⇝ is tried before "~>", so a line holding both splits at ⇝.
        auto pair = split_pair(line, kLeadsTo);
        if (!pair) pair = split_pair(line, "~>");
        if (!pair) return Err{"malformed rewrite rule: '" + line + "'"};
        out.rewrites.push_back(std::move(*pair));
      }
      continue;
    }
    auto text = engine::grammar::inference_rule::parse_inference_rule(lines);
    if (!text) return Err{text.take_error()};
    auto rule = rule::TypingRule::new_(std::move(text->premise), std::move(text->conclusion), text->name);
    if (!rule) return Err{rule.take_error()};
    // A later rule with the same name replaces the earlier one; rewrites keep block order, and the
    // first error stops loading.
    out.rules.insert_or_assign(text->name, std::move(*rule));
  }
  return out;
}

// Empty text when the grammar has no rules; otherwise rules are written sorted by name, so the
// output does not depend on map order.
std::string save(const engine::grammar::SPG& grammar) {
  if (grammar.rules.empty()) return "";
  std::vector<const rule::TypingRule*> sorted;
  sorted.reserve(grammar.rules.size());
  for (const auto& [name, r] : grammar.rules) sorted.push_back(&r);
  std::sort(sorted.begin(), sorted.end(),
            [](const rule::TypingRule* a, const rule::TypingRule* b) { return a->name < b->name; });

  std::string out = "// --- Rules ---\n";
  for (const rule::TypingRule* r : sorted) {
    for (size_t k = 0; k < r->premises.size(); ++k) {
      if (k > 0) out += ", ";
      out += r->premises[k].to_string();
    }
    out += "\n";
    std::string c = r->conclusion.to_string();
    // The bar is 20 dashes for a conclusion shorter than 16 bytes, otherwise its length plus 5: a
    // 10-byte conclusion gets 20, a 30-byte one 35; the count is bytes, not screen columns.
    out += std::string(c.size() < 16 ? 20 : c.size() + 5, '-');
    out += " (" + r->name + ")\n";
    out += c + "\n\n";
  }
  return out;
}

// Returns on the first failure: a rule type with no tree, or a rewrite side that does not parse.
// One AugmentCache serves every rule and rewrite.
Status check(const engine::grammar::SPG& grammar) {
  syntax::AugmentCache cache(grammar);
  for (const auto& [key, r] : grammar.rules) {
    std::unordered_set<std::string> bindings = grammar.rule_bindings(r.name);
    for (const types::TypeExpr* e : r.type_exprs()) {
      auto tree = syntax::build_tree(cache, *e, bindings);
      if (!tree) return Err{"rule '" + r.name + "': " + tree.error()};
    }
  }
  for (const auto& [lhs_text, rhs_text] : grammar.rewrites) {
    auto lhs = syntax::parse_term(cache, lhs_text);
    if (!lhs) return Err{lhs.take_error()};
    auto rhs = syntax::parse_term(cache, rhs_text);
    if (!rhs) return Err{rhs.take_error()};
    std::vector<std::string_view> left = lhs->vars();
    std::unordered_set<std::string_view> left_vars(left.begin(), left.end());
    // Every variable on a rewrite's right side must appear on its left, or normalizing could bring
    // in unbound names.
    for (std::string_view v : rhs->vars()) {
      if (!left_vars.count(v)) {
        return Err{"rewrite '" + lhs_text + " \u21DD " + rhs_text + "' invents a variable"};
      }
    }
  }
  return {};
}

TypeTrees type_trees(const engine::grammar::SPG& grammar) {
  TypeTrees out;
  syntax::AugmentCache cache(grammar);
  for (const auto& [key, r] : grammar.rules) {
    std::unordered_set<std::string> bindings = grammar.rule_bindings(r.name);
    for (const types::TypeExpr* e : r.type_exprs()) {
      // An expression shared by several rules keeps the tree built under the first rule visited,
      // with that rule's bindings.
      if (out.count(*e)) continue;
      auto tree = syntax::build_tree(cache, *e, bindings);
      // Expressions whose tree fails to build are left out silently, so Compiler::eval loads top
      // for them.
      if (tree) out.emplace(*e, std::move(*tree));
    }
  }
  return out;
}

}  // namespace tavrel::typing::loader
