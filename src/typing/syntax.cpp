#include "typing/syntax.h"

#include "engine/grammar/spg.h"
#include "regex/to_pattern.h"
#include "regex/utf8.h"
#include "typing/chars.h"
#include "typing/term.h"

namespace tavrel::typing::syntax {

using types::Atom;
using types::TyExpr;

// ---- lexer helpers -------------------------------------------------------

std::optional<std::pair<std::string, size_t>> take_until(const std::u32string& chars, size_t start, char32_t delim) {
  if (start >= chars.size()) return std::nullopt;
  size_t at = chars.find(delim, start);
  if (at == std::u32string::npos) return std::nullopt;
  return std::make_pair(chars::encode(std::u32string_view(chars).substr(start, at - start)), at);
}

std::pair<std::string, size_t> take_while(const std::u32string& chars, size_t start) {
  size_t end = start;
  while (end < chars.size() && chars::is_ident_continue(chars[end])) ++end;
  if (start >= end) return {std::string(), start};
  return {chars::encode(std::u32string_view(chars).substr(start, end - start)), end};
}

Result<Atom> call_atom(std::string_view name, std::string_view arg) {
  if (arg.empty()) return Err{std::string(name) + "() requires an argument"};
  if (name == "G" || name == "\u0393") return Atom{Atom::Kind::Ctx, std::string(arg)};
  if (name == "inst") return Atom{Atom::Kind::Inst, std::string(arg)};
  if (name == "typeof") return Atom{Atom::Kind::Ref, std::string(arg)};
  return Err{"unknown form " + std::string(name) + "(\u2026)"};
}

// ---- placeholders and the widened grammar --------------------------------

namespace {

bool is_binding(const std::unordered_set<std::string>& bindings, const std::string& name) {
  return !bindings.empty() && bindings.count(name) > 0;
}

std::string placeholder(size_t n) { return "?_m" + std::to_string(n); }

// "?" followed by one or more of [A-Za-z0-9_].
regex::Regex hole_expr() {
  using regex::Regex;
  Regex u = Regex::union_many({Regex::range('A', 'Z'), Regex::range('a', 'z'), Regex::range('0', '9'), Regex::chr('_')});
  return Regex::cat(Regex::chr('?'), Regex::cat(u, Regex::star(u)));
}

TyExpr atom_tree(const Atom& a) {
  switch (a.kind) {
    case Atom::Kind::Var:
      return TyExpr::var(a.text);
    case Atom::Kind::Ref:
      return TyExpr::ref(a.text);
    case Atom::Kind::Ctx:
      return TyExpr::ctx(a.text);
    case Atom::Kind::Inst:
      return TyExpr::inst(a.text);
    case Atom::Kind::Empty:
      return TyExpr::empty();
    case Atom::Kind::Top:
    case Atom::Kind::Raw:
      break;
  }
  return TyExpr::top();
}

}  // namespace

std::pair<std::string, PlaceholderMap> skeletonize(const std::vector<Atom>& atoms,
                                                   const std::unordered_set<std::string>& bindings) {
  std::string skeleton;
  PlaceholderMap map;
  for (size_t i = 0; i < atoms.size(); ++i) {
    const Atom& a = atoms[i];
    if (a.kind == Atom::Kind::Raw) {
      skeleton += a.text;
    } else if (a.kind == Atom::Kind::Ref && !is_binding(bindings, a.text)) {
      skeleton += a.text;
    } else {
      std::string p = placeholder(i);
      skeleton += p;
      map.insert_or_assign(std::move(p), atom_tree(a));
    }
  }
  return {std::move(skeleton), std::move(map)};
}

Result<engine::grammar::SPG> augment(const engine::grammar::SPG& grammar) {
  const regex::Regex hole = hole_expr();
  for (const auto& [nt, alternatives] : grammar.productions) {
    for (const auto& alt : alternatives) {
      for (const auto& sym : alt.rhs) {
        if (sym.is_terminal() && sym.regex.has_intersection(hole)) {
          return Err{"grammar terminal /" + regex::ops::to_pattern(sym.regex) +
                     "/ overlaps the hole syntax '?\u2026'"};
        }
      }
    }
  }
  engine::grammar::SPG copy = grammar;
  for (auto it = copy.nt_rules.begin(); it != copy.nt_rules.end();) {
    if (grammar.rules.count(it->second)) {
      it = copy.nt_rules.erase(it);
    } else {
      ++it;
    }
  }
  copy.rules.clear();
  for (auto& [nt, alternatives] : copy.productions) {
    for (auto& alt : alternatives) {
      for (auto& sym : alt.rhs) {
        if (sym.is_terminal()) sym.regex = regex::Regex::or_(sym.regex, hole);
      }
    }
  }
  if (copy.tokenizer) copy.tokenizer->build();
  copy.build_bindings();
  return copy;
}

Result<TyExpr> parse_unique(const engine::grammar::SPG&, std::string_view, const PlaceholderMap&,
                            const PlaceholderMap&) {
  // Reading a skeleton takes the typed parser; until it is wired in, no
  // grammar-notation type is accepted, so nothing passes now that a later
  // reading would reject.
  return Err{"has no complete parse"};
}

// ---- cached augmentation --------------------------------------------------

AugmentCache::AugmentCache(const engine::grammar::SPG& grammar) : grammar_(grammar) {}
AugmentCache::~AugmentCache() = default;

const Result<engine::grammar::SPG>& AugmentCache::get() {
  if (!augmented_) augmented_ = std::make_unique<Result<engine::grammar::SPG>>(augment(grammar_));
  return *augmented_;
}

Result<TyExpr> build_tree(AugmentCache& cache, const types::TypeExpr& expr,
                          const std::unordered_set<std::string>& bindings) {
  const auto& atoms = expr.atoms;
  if (atoms.empty()) return TyExpr::top();
  if (atoms.size() == 1) {
    const Atom& a = atoms[0];
    switch (a.kind) {
      case Atom::Kind::Raw:
        return TyExpr::raw(std::string(chars::trim(a.text)));
      case Atom::Kind::Var:
        return TyExpr::var(a.text);
      case Atom::Kind::Ctx:
        return TyExpr::ctx(a.text);
      case Atom::Kind::Top:
        return TyExpr::top();
      case Atom::Kind::Empty:
        return TyExpr::empty();
      case Atom::Kind::Ref:
        if (is_binding(bindings, a.text)) return TyExpr::ref(a.text);
        break;
      case Atom::Kind::Inst:
        break;
    }
  }
  auto [skeleton, map] = skeletonize(atoms, bindings);
  const auto& augmented = cache.get();
  if (!augmented) return Err{augmented.error()};
  auto tree = parse_unique(*augmented, skeleton, map, map);
  if (!tree) return Err{"type pattern '" + expr.to_string() + "' " + tree.error()};
  return std::move(*tree);
}

Result<term::Term> parse_term(AugmentCache& cache, std::string_view text) {
  // Each "?name" becomes its own placeholder; everything else is kept.
  const std::u32string cs = chars::decode(text);
  std::string skeleton;
  PlaceholderMap map;
  size_t i = 0;
  while (i < cs.size()) {
    if (cs[i] == U'?') {
      auto [name, next] = take_while(cs, i + 1);
      if (!name.empty()) {
        std::string p = placeholder(map.size());
        skeleton += p;
        map.insert_or_assign(std::move(p), TyExpr::var(std::move(name)));
        i = next;
        continue;
      }
    }
    regex::utf8::append(skeleton, cs[i]);
    ++i;
  }
  const auto& augmented = cache.get();
  if (!augmented) return Err{augmented.error()};
  auto tree = parse_unique(*augmented, skeleton, map, map);
  if (!tree) return Err{"type '" + std::string(text) + "' " + tree.error()};
  return tree->to_term();
}

}  // namespace tavrel::typing::syntax

namespace tavrel::typing::types {

Result<TyExpr> TyExpr::build(const engine::grammar::SPG& grammar, const TypeExpr& expr,
                             const std::unordered_set<std::string>& bindings) {
  syntax::AugmentCache cache(grammar);
  return syntax::build_tree(cache, expr, bindings);
}

Result<term::Term> TyExpr::to_term() const {
  using term::Term;
  // Post-order over an explicit stack: each frame collects its arguments'
  // terms, left to right, so the first failing argument is reported.
  struct Frame {
    const TyExpr* node;
    std::vector<Term> done;
  };
  std::vector<Frame> stack;
  stack.push_back({this, {}});
  Term result;
  while (!stack.empty()) {
    Frame& f = stack.back();
    const TyExpr& e = *f.node;
    if (e.kind == Kind::App && f.done.size() < e.args.size()) {
      const TyExpr* next = &e.args[f.done.size()];
      stack.push_back({next, {}});
      continue;
    }
    Term t;
    switch (e.kind) {
      case Kind::Var:
        t = Term::var(e.text);
        break;
      case Kind::Raw:
        t = Term::leaf(pattern::Pattern::raw(e.text));
        break;
      case Kind::App:
        t = Term::con(e.text, std::move(f.done));
        break;
      case Kind::Ref:
        return Err{"rewrite cannot reference a binding '" + e.text + "'"};
      case Kind::Ctx:
        return Err{"rewrite cannot look up a context '\u0393(" + e.text + ")'"};
      case Kind::Inst:
        return Err{"rewrite cannot instantiate a context 'inst(" + e.text + ")'"};
      case Kind::Top:
        return Err{"rewrite cannot use \u22A4"};
      case Kind::Empty:
        return Err{"rewrite cannot use \u2205"};
    }
    stack.pop_back();
    if (stack.empty()) {
      result = std::move(t);
    } else {
      stack.back().done.push_back(std::move(t));
    }
  }
  return result;
}

}  // namespace tavrel::typing::types

namespace tavrel::typing::term {

Result<Term> Term::parse(const engine::grammar::SPG& grammar, std::string_view text) {
  syntax::AugmentCache cache(grammar);
  return syntax::parse_term(cache, text);
}

}  // namespace tavrel::typing::term
