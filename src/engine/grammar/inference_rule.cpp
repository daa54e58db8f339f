// Cutting inference-rule blocks into premise, name and conclusion text.
#include "engine/grammar/inference_rule.h"

#include "support/text.h"

namespace tavrel::engine::grammar::inference_rule {

namespace {

// The accepted dashes are the hyphen-minus, the em dash U+2014 and the horizontal bar U+2015.
bool starts_with_dash(std::string_view s) {
  return s.starts_with("-") || s.starts_with("\u2014") || s.starts_with("\u2015");
}

// Any line containing three hyphens counts as the bar, even when it also carries a "(name)".
bool is_bar(std::string_view line) { return line.find("---") != std::string_view::npos; }

}  // namespace

std::optional<std::pair<std::string, std::string>> extract_name_at_end(std::string_view line) {
  std::string_view t = support::text::trim(line);
  // The last "(" is used, with the first ")" after it, so parentheses earlier in a formula do not
  // hide the name.
  size_t open = t.rfind('(');
  if (open == std::string_view::npos) return std::nullopt;
  size_t close = t.find(')', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view name = support::text::trim(t.substr(open + 1, close - open - 1));
  // A "( )" with only white space inside gives no name.
  if (name.empty()) return std::nullopt;
  // For example, "Γ ⊢ e : T (Var)" gives ("Var", "Γ ⊢ e : T"), while "f(x) y" fails here because
  // "y" is not a dash.
  std::string_view rest = support::text::trim(t.substr(close + 1));
  // A parenthesis followed by more formula is part of the formula.
  if (!rest.empty() && !starts_with_dash(rest)) return std::nullopt;
  return std::make_pair(std::string(name), std::string(support::text::trim_end(t.substr(0, open))));
}

Result<InferenceRuleText> parse_inference_rule(const std::vector<std::string>& lines) {
  if (lines.empty()) return Err{"Empty rule block"};
  std::string premise, conclusion;
  std::optional<std::string> name;
  bool in_conclusion = false;
  // Each premise line overwrites the one before it, so only the last line before the first bar is
  // kept. Likewise, the last line after the bar becomes the conclusion.
  for (const std::string& raw : lines) {
    std::string_view line = support::text::trim(raw);
    if (is_bar(line)) {
      // A name on a bar line always wins. A later bar line that also has a name replaces an
      // earlier one.
      if (auto found = extract_name_at_end(line)) name = std::move(found->first);
      in_conclusion = true;
    } else if (!in_conclusion) {
      // In a block without a bar, every line lands here and the conclusion stays empty. Since
      // names are only looked for in bar and conclusion lines, such a block ends in "Typing rule
      // has no name".
      premise = line;
    } else {
      conclusion = line;
      // The conclusion is searched for a name only when the bar gave none. When the bar did give a
      // name, any parenthesised text stays in the conclusion.
      if (!name) {
        if (auto found = extract_name_at_end(line)) {
          name = std::move(found->first);
          conclusion = std::move(found->second);
        }
      }
    }
  }
  if (!name) return Err{"Typing rule has no name"};
  return InferenceRuleText{std::move(premise), std::move(conclusion), std::move(*name)};
}

}  // namespace tavrel::engine::grammar::inference_rule
