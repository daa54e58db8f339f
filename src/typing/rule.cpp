// Typing rules: parsing premise and conclusion text, and the rule's text forms.
#include "typing/rule.h"

#include <algorithm>

#include "typing/chars.h"

namespace tavrel::typing::rule {

using types::TypeExpr;

namespace {

constexpr std::string_view kTurnstile = "\u22A2";  // ⊢
constexpr std::string_view kElem = "\u2208";       // ∈
constexpr std::string_view kSubset = "\u2286";     // ⊆
constexpr std::string_view kArrow = "\u2192";      // →

// Wraps text in single quotes for the error messages below.
std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

std::string setting_text(const Setting& s) {
  // For example, binders x:A then y:B print as Γ[x:A][y:B].
  std::string out = "\u0393";
  for (const auto& [binder, ty] : s) out += "[" + binder + ":" + ty.to_string() + "]";
  return out;
}

}  // namespace

// ---- text forms -------------------------------------------------------------

std::string judgment_to_string(const Judgment& j) {
  if (const auto* a = std::get_if<Ascription>(&j)) return a->term + " : " + a->ty.to_string();
  // The context name a membership was written with is not stored, so it always prints as Γ.
  if (const auto* m = std::get_if<Membership>(&j)) return m->name + " \u2208 \u0393";
  const auto& e = std::get<Equality>(j);
  return e.lhs.to_string() + " = " + e.rhs.to_string();
}

std::string Premise::to_string() const {
  if (std::holds_alternative<Ascription>(judgment)) {
    // Only ascriptions carry a setting, so only they print the "Γ ⊢" prefix.
    return setting_text(setting) + " \u22A2 " + judgment_to_string(judgment);
  }
  return judgment_to_string(judgment);
}

std::string Conclusion::to_string() const {
  if (extensions.empty()) return ty.to_string();
  // For example, a conclusion with extension x:A and type B prints as "Γ → Γ[x:A] ⊢ B".
  return "\u0393 \u2192 " + setting_text(extensions) + " \u22A2 " + ty.to_string();
}

// ---- parsing ----------------------------------------------------------------

namespace RuleParser {

Result<Setting> parse_extensions(std::string_view text) {
  std::string_view s = chars::trim(text);
  size_t open = s.find('[');
  // Text without '[' is a bare context name, so it gives no extensions. Only empty text is an
  // error here, which rejects an ascription such as "⊢ b : τ" with nothing before the turnstile.
  if (open == std::string_view::npos) {
    if (s.empty()) return Err{"invalid setting: expected a context name"};
    return Setting{};
  }
  // Rejects an extension list with no context name in front, such as "[x:A]".
  if (chars::trim(s.substr(0, open)).empty()) {
    return Err{"invalid setting " + quoted(s) + ": expected a context name before '['"};
  }
  Setting out;
  std::string_view rest = chars::trim(s.substr(open));
  // Tracing "Γ[x:A][y:B]": rest starts as "[x:A][y:B]", the first ']' is at 4 and inner is "x:A",
  // then rest becomes "[y:B]", and the loop ends once rest is empty.
  while (!rest.empty()) {
    if (rest.front() != '[') return Err{"invalid setting " + quoted(s) + ": malformed extension " + quoted(rest)};
    // The search starts after the opening '[', and the first ']' found ends the extension.
    size_t close = rest.find(']', 1);
    if (close == std::string_view::npos) {
      return Err{"invalid setting " + quoted(s) + ": malformed extension " + quoted(rest)};
    }
    std::string_view inner = rest.substr(1, close - 1);
    // Only the first ':' splits, so the type part may itself contain colons.
    size_t colon = inner.find(':');
    if (colon == std::string_view::npos) {
      return Err{"invalid setting " + quoted(s) + ": extension " + quoted(inner) + " has no ':'"};
    }
    std::string_view binder = chars::trim(inner.substr(0, colon));
    if (binder.empty()) return Err{"invalid setting " + quoted(s) + ": empty binder in " + quoted(inner)};
    auto ty = TypeExpr::parse(chars::trim(inner.substr(colon + 1)));
    if (!ty) return Err{ty.take_error()};
    out.emplace_back(std::string(binder), std::move(*ty));
    rest = chars::trim(rest.substr(close + 1));
  }
  return out;
}

Result<Premise> parse_premise(std::string_view text) {
  std::string_view t = chars::trim(text);
  // The order of the tests decides the kind. Any text with ∈ is a membership even if it also has ⊢
  // or '='. The context name after ∈ is checked only for being non-empty and is then dropped.
  if (size_t at = t.find(kElem); at != std::string_view::npos) {
    std::string_view name = chars::trim(t.substr(0, at));
    std::string_view ctx = chars::trim(t.substr(at + kElem.size()));
    if (name.empty() || ctx.empty()) return Err{"invalid membership premise: " + quoted(t)};
    return Premise{Membership{std::string(name)}, {}};
  }
  if (size_t at = t.find(kTurnstile); at != std::string_view::npos) {
    auto setting = parse_extensions(chars::trim(t.substr(0, at)));
    if (!setting) return Err{setting.take_error()};
    std::string_view a = chars::trim(t.substr(at + kTurnstile.size()));
    // The first ':' after the turnstile separates the bound term from its type.
    size_t colon = a.find(':');
    if (colon == std::string_view::npos) {
      return Err{"invalid ascription: expected 'term : type', got " + quoted(a)};
    }
    auto ty = TypeExpr::parse(chars::trim(a.substr(colon + 1)));
    if (!ty) return Err{ty.take_error()};
    return Premise{Ascription{std::string(chars::trim(a.substr(0, colon))), std::move(*ty)}, std::move(*setting)};
  }
  // This test comes before the '=' test because "<=" contains '=' and would otherwise be read as
  // an equality whose left side ends in '<'.
  if (t.find(kSubset) != std::string_view::npos || t.find("<=") != std::string_view::npos) {
    return Err{"inclusion premise " + quoted(t) + ": there is no subtyping; every relation is unification (=)"};
  }
  // The first '=' splits, so "A = B = C" gives "A" and the type text "B = C".
  if (size_t at = t.find('='); at != std::string_view::npos) {
    auto lhs = TypeExpr::parse(chars::trim(t.substr(0, at)));
    if (!lhs) return Err{lhs.take_error()};
    auto rhs = TypeExpr::parse(chars::trim(t.substr(at + 1)));
    if (!rhs) return Err{rhs.take_error()};
    return Premise{Equality{std::move(*lhs), std::move(*rhs)}, {}};
  }
  return Err{"unrecognized premise " + quoted(t) +
             ": expected 'x \u2208 \u0393', '\u0393 \u22A2 b : \u03C4', or '\u03C4\u2081 = \u03C4\u2082'"};
}

}  // namespace RuleParser

// ---- rules ------------------------------------------------------------------

Result<TypingRule> TypingRule::new_(std::string premises, std::string conclusion, std::string_view name) {
  TypingRule rule;
  rule.name = std::string(name);

  // Every comma ends a premise, so no premise text can contain one. Empty pieces are skipped, so
  // "", "a," and "a,,b" all parse.
  std::string_view rest = premises;
  while (true) {
    size_t comma = rest.find(',');
    std::string_view piece = chars::trim(rest.substr(0, comma));
    if (!piece.empty()) {
      auto p = RuleParser::parse_premise(piece);
      if (!p) return Err{p.take_error()};
      rule.premises.push_back(std::move(*p));
    }
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }

  std::string_view c = chars::trim(conclusion);
  // There are two conclusion forms: "Γ → Γ[x:τ] ⊢ τ", whose extensions become exports, or a bare
  // type with no turnstile.
  if (size_t at = c.find(kTurnstile); at != std::string_view::npos) {
    auto ty = TypeExpr::parse(chars::trim(c.substr(at + kTurnstile.size())));
    if (!ty) return Err{ty.take_error()};
    rule.conclusion.ty = std::move(*ty);
    std::string_view head = chars::trim(c.substr(0, at));
    size_t arrow = head.find(kArrow);
    size_t arrow_len = kArrow.size();
    // The ASCII "->" is accepted only when no Unicode arrow is present.
    if (arrow == std::string_view::npos) {
      arrow = head.find("->");
      arrow_len = 2;
    }
    // Without an arrow, or with nothing after it, the head before ⊢ is ignored and the conclusion
    // exports no bindings.
    if (arrow != std::string_view::npos) {
      std::string_view after = chars::trim(head.substr(arrow + arrow_len));
      if (!after.empty()) {
        auto ext = RuleParser::parse_extensions(after);
        if (!ext) return Err{ext.take_error()};
        rule.conclusion.extensions = std::move(*ext);
      }
    }
  } else {
    // Without a turnstile, the whole trimmed text is the conclusion type.
    auto ty = TypeExpr::parse(c);
    if (!ty) return Err{ty.take_error()};
    rule.conclusion.ty = std::move(*ty);
  }
  return rule;
}

std::vector<const TypeExpr*> TypingRule::type_exprs() const {
  std::vector<const TypeExpr*> out;
  for (const Premise& p : premises) {
    // Setting types are pushed before the judgment's own types, which keeps the order the header
    // gives. Membership judgments add no type.
    for (const auto& entry : p.setting) out.push_back(&entry.second);
    if (const auto* a = std::get_if<Ascription>(&p.judgment)) {
      out.push_back(&a->ty);
    } else if (const auto* e = std::get_if<Equality>(&p.judgment)) {
      out.push_back(&e->lhs);
      out.push_back(&e->rhs);
    }
  }
  for (const auto& entry : conclusion.extensions) out.push_back(&entry.second);
  out.push_back(&conclusion.ty);
  return out;
}

std::unordered_set<std::string> TypingRule::used_bindings() const {
  std::unordered_set<std::string> out;
  for (const Premise& p : premises) {
    for (const auto& entry : p.setting) out.insert(entry.first);
    if (const auto* a = std::get_if<Ascription>(&p.judgment)) {
      // Ascribed terms and membership names count as bindings; equalities add names only through
      // the atoms of their types.
      out.insert(a->term);
    } else if (const auto* m = std::get_if<Membership>(&p.judgment)) {
      out.insert(m->name);
    }
  }
  for (const auto& entry : conclusion.extensions) out.insert(entry.first);
  for (const TypeExpr* e : type_exprs()) {
    for (const types::Atom& atom : e->atoms) {
      // Only `Ref` atoms, the typeof(x) form, are added here. Context lookups and instantiations
      // are added by referenced_bindings.
      if (atom.kind == types::Atom::Kind::Ref) out.insert(atom.text);
    }
  }
  return out;
}

std::unordered_set<std::string> TypingRule::referenced_bindings() const {
  std::unordered_set<std::string> out = used_bindings();
  // Starts from used_bindings and adds the names inside Γ(x) and inst(x) atoms.
  for (const TypeExpr* e : type_exprs())
    for (const types::Atom& atom : e->atoms)
      if (atom.kind == types::Atom::Kind::Ctx || atom.kind == types::Atom::Kind::Inst) out.insert(atom.text);
  return out;
}

std::string TypingRule::pretty(size_t indent) const {
  std::string ind;
  // Each indent level adds two spaces.
  for (size_t k = 0; k < indent; ++k) ind += "  ";
  std::string c = conclusion.to_string();
  // A rule with no premises prints on one line, as the conclusion followed by the rule name in
  // brackets.
  if (premises.empty()) return ind + c + "  [" + name + "]";

  std::string lines;
  size_t width = c.size();
  for (size_t k = 0; k < premises.size(); ++k) {
    std::string text = premises[k].to_string();
    if (k > 0) lines += "\n";
    lines += ind + text;
    // The bar's width is the length of the longest premise, after removing its leading blanks, or
    // of the conclusion, whichever is larger. `size()` counts bytes.
    width = std::max(width, chars::trim_start(text).size());
  }
  // A short rule still gets a bar of at least four characters.
  width = std::max<size_t>(width, 4);
  std::string bar;
  for (size_t k = 0; k < width; ++k) bar += "\u2500";
  // The result is the premise lines, then the bar with the rule name, then the conclusion, each
  // line indented by ind.
  return lines + "\n" + ind + bar + " [" + name + "]\n" + ind + c;
}

}  // namespace tavrel::typing::rule
