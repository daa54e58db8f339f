// Type text in the grammar's notation: placeholders, the widened grammar, the unique parse, rendering.
#include "typing/syntax.h"

#include <optional>

#include "engine/grammar/spg.h"
#include "engine/structure/ast.h"
#include "engine/synth/synthesizer.h"
#include "regex/to_pattern.h"
#include "support/utf8.h"
#include "typing/chars.h"
#include "typing/context.h"
#include "typing/normalize.h"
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
  Regex u =
      Regex::union_many({Regex::range('A', 'Z'), Regex::range('a', 'z'), Regex::range('0', '9'), Regex::chr('_')});
  return Regex::cat(Regex::chr('?'), Regex::cat(u, Regex::star(u)));
}

TyExpr atom_tree(const Atom& a) {
  switch (a.kind) {
    case Atom::Kind::Var: return TyExpr::var(a.text);
    case Atom::Kind::Ref: return TyExpr::ref(a.text);
    case Atom::Kind::Ctx: return TyExpr::ctx(a.text);
    case Atom::Kind::Inst: return TyExpr::inst(a.text);
    case Atom::Kind::Empty: return TyExpr::empty();
    case Atom::Kind::Top:
    case Atom::Kind::Raw: break;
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
          return Err{"grammar terminal /" + regex::ops::to_pattern(sym.regex) + "/ overlaps the hole syntax '?\u2026'"};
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
  // Type text is read without typing, so nothing on the copy normalizes; its
  // rewrite pairs would only be parsed again by the runtime of each
  // synthesizer that reads type text with it (and by theirs in turn).
  copy.rewrites.clear();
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

// ---- reading a skeleton ---------------------------------------------------

namespace {

using engine::parse::arena::ArenaChild;
using engine::structure::ast::FusionAST;
using engine::structure::ast::FusionNode;

// What the whole trimmed surface text of each node is, as far as placeholder
// lookups care: blank, exactly one placeholder, or anything else. A node's
// text joins its children's non-empty pieces with blanks, so it is one
// placeholder exactly when one child piece is and every other piece is
// blank. Computed bottom-up once per forest, so the lookups at every node of
// a deep tree cost linear time in all, where re-reading each node's text
// would cost the square of the depth.
class HoleIndex {
 public:
  HoleIndex(const FusionAST& forest, const PlaceholderMap& map) : forest_(forest), map_(map) {}

  // The placeholder that is the node's whole trimmed text, or null.
  const std::string* hole(size_t id) {
    fill(id);
    const Fact& f = facts_[id];
    return f.state == State::Hole ? f.hole : nullptr;
  }
  // Whether nothing under the node can be a placeholder.
  bool blank(size_t id) {
    fill(id);
    return facts_[id].state == State::Blank;
  }

 private:
  enum class State : uint8_t { Unknown, Visiting, Blank, Hole, Other };
  struct Fact {
    State state = State::Unknown;
    const std::string* hole = nullptr;
  };

  // The fold of child facts into a node's fact.
  struct Acc {
    State state = State::Blank;
    const std::string* hole = nullptr;
    void add(State s, const std::string* h) {
      if (s == State::Blank || state == State::Other) return;
      if (s == State::Hole && state == State::Blank) {
        state = State::Hole;
        hole = h;
        return;
      }
      state = State::Other;  // a second non-blank piece, or a non-placeholder one
      hole = nullptr;
    }
  };

  Fact piece_fact(const ArenaChild& c) const {
    if (c.lexeme.complete == 0) return {State::Blank, nullptr};
    std::string piece = engine::structure::ast::render_span(c.lexeme.start, c.lexeme.end, forest_.segments);
    std::string_view t = chars::trim(piece);
    if (t.empty()) return {State::Blank, nullptr};
    if (!map_.empty()) {
      auto it = map_.find(std::string(t));
      if (it != map_.end()) return {State::Hole, &it->first};
    }
    return {State::Other, nullptr};
  }

  void fill(size_t root) {
    const auto& arena = forest_.arena;
    if (facts_.size() < arena.node_count()) facts_.resize(arena.node_count());
    if (root >= facts_.size() || facts_[root].state != State::Unknown) return;
    std::vector<size_t> stack{root};
    while (!stack.empty()) {
      const size_t id = stack.back();
      Fact& f = facts_[id];
      if (f.state != State::Unknown && f.state != State::Visiting) {
        stack.pop_back();
        continue;
      }
      const auto* n = arena.node(id);
      const auto* alt = n ? arena.first_alt_of(*n) : nullptr;
      if (!alt) {
        f = {State::Blank, nullptr};
        stack.pop_back();
        continue;
      }
      if (f.state == State::Unknown) {
        f.state = State::Visiting;
        for (const ArenaChild& c : alt->children)
          if (c.is_node() && c.node < facts_.size() && facts_[c.node].state == State::Unknown) stack.push_back(c.node);
        continue;
      }
      Acc acc;
      for (const ArenaChild& c : alt->children) {
        if (c.is_node()) {
          // A child still being visited would be a cycle; the arena makes
          // none (children precede their parents), so it counts as blank.
          if (c.node < facts_.size() && facts_[c.node].state != State::Visiting)
            acc.add(facts_[c.node].state, facts_[c.node].hole);
        } else {
          Fact p = piece_fact(c);
          acc.add(p.state, p.hole);
        }
      }
      f = {acc.state, acc.hole};
      stack.pop_back();
    }
  }

  const FusionAST& forest_;
  const PlaceholderMap& map_;
  std::vector<Fact> facts_;
};

std::vector<size_t> node_children(const FusionAST& forest, size_t id) {
  std::vector<size_t> out;
  const auto* n = forest.arena.node(id);
  const auto* alt = n ? forest.arena.first_alt_of(*n) : nullptr;
  if (!alt) return out;
  for (const ArenaChild& c : alt->children)
    if (c.is_node()) out.push_back(c.node);
  return out;
}

void collect_in(const FusionAST& forest, size_t root, HoleIndex& index, std::unordered_set<std::string>& found) {
  // Children are pushed in reverse so they are searched in order; a node
  // met twice (shared in the forest) is searched once.
  std::unordered_set<size_t> seen;
  std::vector<size_t> stack{root};
  while (!stack.empty()) {
    const size_t id = stack.back();
    stack.pop_back();
    if (!seen.insert(id).second) continue;
    if (const std::string* h = index.hole(id)) {
      found.insert(*h);
      continue;
    }
    if (index.blank(id)) continue;
    std::vector<size_t> kids = node_children(forest, id);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
}

TyExpr from_node_in(const FusionAST& forest, size_t root, HoleIndex& index, const PlaceholderMap& map) {
  struct Frame {
    size_t id;
    std::vector<size_t> kids;
    std::vector<TyExpr> args;
  };
  std::vector<Frame> stack;
  // Either yields a finished tree for `id` or opens a frame for it.
  auto enter = [&](size_t id) -> std::optional<TyExpr> {
    for (;;) {
      if (const std::string* h = index.hole(id)) return map.at(*h);
      std::vector<size_t> kids = node_children(forest, id);
      if (!kids.empty() && forest.node(id).is_transparent()) {
        id = kids.front();
        continue;
      }
      if (kids.empty()) {
        std::string text = engine::structure::ast::text_from_node(forest.arena, forest.segments, id);
        return TyExpr::raw(std::string(chars::trim(text)));
      }
      stack.push_back({id, std::move(kids), {}});
      return std::nullopt;
    }
  };
  if (auto t = enter(root)) return std::move(*t);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.args.size() < f.kids.size()) {
      const size_t next = f.kids[f.args.size()];
      if (auto t = enter(next)) stack.back().args.push_back(std::move(*t));
      continue;
    }
    const auto* n = forest.arena.node(f.id);
    std::string label = n && n->nt < forest.grammar.nonterminals.size() ? forest.grammar.nonterminals[n->nt] : "?";
    TyExpr done = TyExpr::app(std::move(label), std::move(f.args));
    stack.pop_back();
    if (stack.empty()) return done;
    stack.back().args.push_back(std::move(done));
  }
  return TyExpr::top();  // not reached: the root frame returns above
}

}  // namespace

void collect_placeholders(const FusionNode& node, const PlaceholderMap& map, std::unordered_set<std::string>& found) {
  HoleIndex index(node.forest(), map);
  collect_in(node.forest(), node.id(), index, found);
}

TyExpr from_node(const FusionNode& node, const PlaceholderMap& map) {
  HoleIndex index(node.forest(), map);
  return from_node_in(node.forest(), node.id(), index, map);
}

Result<TyExpr> parse_unique(const engine::grammar::SPG& augmented, std::string_view skeleton,
                            const PlaceholderMap& specials, const PlaceholderMap& map,
                            const engine::parse::parser::Limits* limits) {
  std::vector<std::string> candidates;
  if (augmented.ty) {
    candidates.push_back(*augmented.ty);
  } else {
    candidates = augmented.nonterminals;
  }
  engine::grammar::SPG g2 = augmented;
  // A tokenizer is made only to hold placeholders: a grammar without one
  // still reads no text that has none.
  for (const auto& [p, tree] : specials) {
    if (!g2.tokenizer) g2.tokenizer.emplace();
    g2.tokenizer->add_special(p);
  }
  if (g2.tokenizer) g2.tokenizer->build();

  std::optional<TyExpr> result;
  // A candidate whose parse reached a size bound may have readings nobody
  // saw: the text is then neither unique nor without a parse.
  std::optional<std::string> bound;
  const typing::context::Context empty;
  for (size_t i = 0; i < candidates.size(); ++i) {
    // The last candidate takes g2 itself: one copy fewer, and the only one
    // for a grammar with a type fragment.
    engine::grammar::SPG g = i + 1 < candidates.size() ? g2 : std::move(g2);
    g.start = candidates[i];
    engine::synth::Synthesizer synth(std::move(g), std::string(skeleton));
    if (limits) synth.set_limits(*limits);
    // Nothing here prints the forest: its text has no budget to keep.
    synth.set_text_budget(static_cast<size_t>(-1));
    auto forest = synth.parse_with(empty);
    if (!forest) {
      if (!bound && engine::synth::is_size_bound(forest.error())) bound = forest.take_error();
      continue;
    }
    HoleIndex index(*forest, map);
    for (size_t root : forest->roots) {
      if (!engine::structure::ast::node_has_complete_alt(forest->arena, root)) continue;
      std::unordered_set<std::string> found;
      collect_in(*forest, root, index, found);
      if (found.size() != specials.size()) continue;
      TyExpr tree = from_node_in(*forest, root, index, map);
      if (!result) {
        result = std::move(tree);
      } else if (!(*result == tree)) {
        return Err{"is ambiguous"};
      }
    }
  }
  if (bound) {
    constexpr std::string_view kShown = "Parse error: ";
    std::string_view why = *bound;
    if (why.substr(0, kShown.size()) == kShown) why.remove_prefix(kShown.size());
    std::string message = "is too large to parse: ";
    message.append(why);
    return Err{std::move(message)};
  }
  if (!result) return Err{"has no complete parse"};
  return std::move(*result);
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
      case Atom::Kind::Raw: return TyExpr::raw(std::string(chars::trim(a.text)));
      case Atom::Kind::Var: return TyExpr::var(a.text);
      case Atom::Kind::Ctx: return TyExpr::ctx(a.text);
      case Atom::Kind::Top: return TyExpr::top();
      case Atom::Kind::Empty: return TyExpr::empty();
      case Atom::Kind::Ref:
        if (is_binding(bindings, a.text)) return TyExpr::ref(a.text);
        break;
      case Atom::Kind::Inst: break;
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
    support::utf8::append(skeleton, cs[i]);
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
      case Kind::Var: t = Term::var(e.text); break;
      case Kind::Raw: t = Term::leaf(pattern::Pattern::raw(e.text)); break;
      case Kind::App: t = Term::con(e.text, std::move(f.done)); break;
      case Kind::Ref: return Err{"rewrite cannot reference a binding '" + e.text + "'"};
      case Kind::Ctx: return Err{"rewrite cannot look up a context '\u0393(" + e.text + ")'"};
      case Kind::Inst: return Err{"rewrite cannot instantiate a context 'inst(" + e.text + ")'"};
      case Kind::Top: return Err{"rewrite cannot use \u22A4"};
      case Kind::Empty: return Err{"rewrite cannot use \u2205"};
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
