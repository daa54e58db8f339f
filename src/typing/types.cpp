// Type expressions: cutting rule types into atoms and building their trees with the grammar.
#include "typing/types.h"

#include <functional>

#include "support/utf8.h"
#include "typing/chars.h"
#include "typing/syntax.h"

namespace tavrel::typing::types {

// ---- Atom / TypeExpr -------------------------------------------------------

std::string Atom::to_string() const {
  // Each kind prints in the rule-type notation that TypeExpr::parse reads. A Raw atom prints bare,
  // while TyExpr::to_string wraps Raw in quotes.
  switch (kind) {
    case Kind::Raw: return text;
    case Kind::Var: return "?" + text;
    case Kind::Ref: return text;
    case Kind::Ctx: return "\u0393(" + text + ")";
    case Kind::Inst: return "inst(" + text + ")";
    case Kind::Top: return "\u22A4";
    case Kind::Empty: return "\u2205";
  }
  // Every enumerator returns inside the switch, so this line only gives the function a return on
  // every path.
  return {};
}

std::string TypeExpr::to_string() const {
  std::string out;
  // Atoms are joined with no separator. For example, Ref "List", Raw " " and Var "a" print as
  // "List ?a".
  for (const Atom& a : atoms) out += a.to_string();
  return out;
}

size_t TypeExpr::hash() const {
  // The hash is seeded with the atom count, and each atom mixes in its text hash and its kind.
  // Both are the fields the defaulted == compares, so equal expressions hash alike.
  size_t h = atoms.size();
  for (const Atom& a : atoms) {
    size_t x = std::hash<std::string>{}(a.text) * 31 + static_cast<size_t>(a.kind);
    h ^= x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  }
  return h;
}

Result<TypeExpr> TypeExpr::parse(std::string_view text) {
  std::string_view t = chars::trim(text);
  // The special forms are matched on the trimmed text before any decoding. Empty or
  // whitespace-only text counts as Top.
  if (t.empty() || t == "\u22A4" || t == "Any") return TypeExpr{{Atom{Atom::Kind::Top, {}}}};
  if (t == "\u2205" || t == "None") return TypeExpr{{Atom{Atom::Kind::Empty, {}}}};

  const std::u32string cs = chars::decode(t);
  TypeExpr out;
  // Characters that start no atom build up here, and flush turns each run into one Raw atom. The
  // clear after the move leaves `pending` surely empty for the next run.
  std::string pending;
  auto flush = [&] {
    if (!pending.empty()) {
      out.atoms.push_back(Atom{Atom::Kind::Raw, std::move(pending)});
      pending.clear();
    }
  };
  size_t i = 0;
  while (i < cs.size()) {
    char32_t c = cs[i];
    if (c == U'\'') {
      flush();
      // The quoted text becomes a Raw atom by itself, and scanning resumes past the closing quote.
      auto lit = syntax::take_until(cs, i + 1, U'\'');
      if (!lit) return Err{"unterminated literal in '" + std::string(t) + "'"};
      out.atoms.push_back(Atom{Atom::Kind::Raw, std::move(lit->first)});
      i = lit->second + 1;
    } else if (c == U'?') {
      flush();
      // A '?' must be followed by at least one name character. A bare "?" is an error, not raw
      // text.
      auto [name, next] = syntax::take_while(cs, i + 1);
      if (name.empty()) return Err{"empty hole in '" + std::string(t) + "'"};
      out.atoms.push_back(Atom{Atom::Kind::Var, std::move(name)});
      i = next;
    } else if (chars::is_ident_start(c)) {
      auto [ident, next] = syntax::take_while(cs, i);
      // An identifier directly followed by '(' is a call, and call_atom decides its atom from the
      // name and the trimmed argument. With a space before '(', it is a Ref instead.
      if (next < cs.size() && cs[next] == U'(') {
        auto arg = syntax::take_until(cs, next + 1, U')');
        if (!arg) return Err{"unterminated '(' in '" + std::string(t) + "'"};
        flush();
        auto atom = syntax::call_atom(ident, chars::trim(arg->first));
        if (!atom) return Err{atom.take_error()};
        out.atoms.push_back(std::move(*atom));
        i = arg->second + 1;
      } else {
        flush();
        // In "List ?a", "List" becomes a Ref, the space becomes Raw " " and "a" becomes a Var.
        out.atoms.push_back(Atom{Atom::Kind::Ref, std::move(ident)});
        i = next;
      }
    } else {
      // Code points are re-encoded as UTF-8 into the pending raw text.
      support::utf8::append(pending, c);
      ++i;
    }
  }
  // This flush keeps any trailing raw text, as in "?a ->".
  flush();
  return out;
}

// ---- TyExpr ----------------------------------------------------------------

TyExpr::TyExpr(const TyExpr& o) : kind(o.kind), text(o.text) {
  // Copy level by level: each destination's argument list is sized before
  // any pointer into it is taken.
  std::vector<std::pair<const TyExpr*, TyExpr*>> stack;
  // The member initializers already copied this node's kind and text, so a leaf source needs no
  // walk.
  if (!o.args.empty()) stack.emplace_back(&o, this);
  while (!stack.empty()) {
    auto [src, dst] = stack.back();
    stack.pop_back();
    // Each argument vector is sized once and never grown afterwards, so the child pointers pushed
    // below stay valid.
    dst->args.resize(src->args.size());
    for (size_t k = 0; k < src->args.size(); ++k) {
      const TyExpr& s = src->args[k];
      TyExpr& d = dst->args[k];
      d.kind = s.kind;
      d.text = s.text;
      if (!s.args.empty()) stack.emplace_back(&s, &d);
    }
  }
}

TyExpr& TyExpr::operator=(const TyExpr& o) {
  if (this != &o) {
    // The copy is made before *this changes, so `o` may safely be one of our own descendants.
    TyExpr copy(o);
    *this = std::move(copy);
  }
  return *this;
}

TyExpr& TyExpr::operator=(TyExpr&& o) noexcept {
  if (this != &o) {
    // Take the new value first: `o` may live inside our own arguments.
    Kind k = o.kind;
    std::string t = std::move(o.text);
    std::vector<TyExpr> a = std::move(o.args);
    std::vector<TyExpr> old = std::move(args);
    kind = k;
    text = std::move(t);
    args = std::move(a);
    // `old` is freed by ~vector, one element (and its own iterative
    // destructor) at a time.
  }
  return *this;
}

TyExpr::~TyExpr() {
  // Each popped node has its arguments moved out first, so every element's destructor finds `args`
  // empty and returns at once. The free therefore never recurses.
  if (args.empty()) return;
  std::vector<TyExpr> stack = std::move(args);
  while (!stack.empty()) {
    std::vector<TyExpr> kids = std::move(stack.back().args);
    stack.pop_back();  // now a leaf: trivial destructor work
    for (TyExpr& k : kids) stack.push_back(std::move(k));
    // `kids` holds moved-from leaves only.
  }
}

bool TyExpr::operator==(const TyExpr& o) const {
  std::vector<std::pair<const TyExpr*, const TyExpr*>> stack{{this, &o}};
  while (!stack.empty()) {
    auto [a, b] = stack.back();
    stack.pop_back();
    // The walk stops at the first pair that differs in kind, text or arity. Children are pushed in
    // reverse so the leftmost pair is compared first.
    if (a->kind != b->kind || a->text != b->text || a->args.size() != b->args.size()) return false;
    for (size_t k = a->args.size(); k-- > 0;) stack.emplace_back(&a->args[k], &b->args[k]);
  }
  return true;
}

std::string TyExpr::to_string() const {
  // Explicit stack of pending work: a node to print, or a literal piece.
  struct Item {
    const TyExpr* node;
    const char* piece;
  };
  std::string out;
  std::vector<Item> stack{{this, nullptr}};
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    if (!it.node) {
      out += it.piece;
      continue;
    }
    const TyExpr& e = *it.node;
    switch (e.kind) {
      case Kind::Var: out += "?" + e.text; break;
      case Kind::Ref: out += e.text; break;
      case Kind::Ctx: out += "\u0393(" + e.text + ")"; break;
      case Kind::Inst: out += "inst(" + e.text + ")"; break;
      case Kind::Top: out += "\u22A4"; break;
      case Kind::Empty: out += "\u2205"; break;
      case Kind::Raw: out += "'" + e.text + "'"; break;
      // App "Fun" with arguments Var "a" and Raw "->" prints as "Fun(?a, '->')". The ")" is pushed
      // first and the arguments in reverse with ", " between them, so the stack pops them in
      // reading order.
      case Kind::App:
        out += e.text;
        out += "(";
        stack.push_back({nullptr, ")"});
        for (size_t k = e.args.size(); k-- > 0;) {
          stack.push_back({&e.args[k], nullptr});
          if (k > 0) stack.push_back({nullptr, ", "});
        }
        break;
    }
  }
  return out;
}

}  // namespace tavrel::typing::types
