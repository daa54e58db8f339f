// SPG (loading, building, writing back, inspection), Production, Symbol
// and Segment. The typing members of SPG are in grammar_typing.cpp.
#include "ffi/python/grammar.h"

#include <tuple>
#include <utility>

#include "regex/to_pattern.h"
#include "typing/rule.h"

namespace tavrel::ffi::python::grammar {

using binding::ValueError;
using engine::grammar::SPG;

namespace {

// (kind, value, binding)
using SymbolRecord = std::tuple<std::string, std::string, std::optional<std::string>>;
// (name, rule, alternatives)
using ProductionRecord = std::tuple<std::string, std::optional<std::string>, std::vector<std::vector<SymbolRecord>>>;
// (name, premises, conclusion)
using RuleRecord = std::tuple<std::string, std::string, std::string>;
// (left side, right side)
using RewriteRecord = std::tuple<std::string, std::string>;

// Maps the kind text of a build() symbol record to the loader's symbol kind. The match is exact
// and case-sensitive, so "NT", "regex" or "" all raise ValueError naming the three accepted
// values. build() converts every symbol before it parses any rule, so a bad kind is reported even
// when a rule is also broken.
engine::grammar::load::Sym::Kind symbol_kind(const std::string& kind) {
  using Kind = engine::grammar::load::Sym::Kind;
  if (kind == "nt") return Kind::Nonterminal;
  if (kind == "lit") return Kind::Literal;
  if (kind == "re") return Kind::Regex;
  throw ValueError("unknown symbol kind '" + kind + "' (nt | lit | re)");
}

// Turns the Python-side records into loader inputs and hands them to SPG::assemble, which does the
// validation. The records are taken by value so their strings can be moved out. The steps run in a
// fixed order: productions with their kinds checked, then typing rules, then rewrite pairs, then
// assemble. For example, ("Expr", None, [[("nt","Term",None)], [("lit","x","v")]]) becomes one
// ProductionEntry with two alternatives of one Sym each.
PyGrammar build(std::vector<ProductionRecord> productions, std::vector<RuleRecord> rules,
                std::vector<RewriteRecord> rewrites, std::optional<std::string> start, std::optional<std::string> ty) {
  // Every symbol kind is checked before any rule is parsed.
  std::vector<engine::grammar::load::ProductionEntry> entries;
  entries.reserve(productions.size());
  // Binding by reference lets name and rule be moved into the entry. The alternatives start empty
  // and are filled below, because each symbol's kind text must be converted.
  for (auto& [name, rule, alternatives] : productions) {
    engine::grammar::load::ProductionEntry entry{std::move(name), std::move(rule), {}};
    entry.alternatives.reserve(alternatives.size());
    for (auto& alternative : alternatives) {
      std::vector<engine::grammar::load::Sym> syms;
      syms.reserve(alternative.size());
      // symbol_kind may throw partway through this loop. The value and binding strings are moved,
      // not copied.
      for (auto& [kind, value, bound] : alternative) {
        syms.push_back(engine::grammar::load::Sym{symbol_kind(kind), std::move(value), std::move(bound)});
      }
      entry.alternatives.push_back(std::move(syms));
    }
    entries.push_back(std::move(entry));
  }

  std::vector<typing::rule::TypingRule> typing_rules;
  typing_rules.reserve(rules.size());
  // Rules are parsed in list order, so the first malformed rule is the one reported. Its parse
  // message gets the "rule error: " prefix. The record's name is passed last, after premises and
  // conclusion.
  for (auto& [name, premises, conclusion] : rules) {
    auto rule = typing::rule::TypingRule::new_(std::move(premises), std::move(conclusion), name);
    if (!rule) throw ValueError("rule error: " + rule.error());
    typing_rules.push_back(std::move(rule).value());
  }

  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(rewrites.size());
  // Rewrites are kept in the given order and duplicates are passed through unchanged; only
  // assemble decides whether a pair is acceptable.
  for (auto& [lhs, rhs] : rewrites) pairs.emplace_back(std::move(lhs), std::move(rhs));

  // assemble gets all parts plus the optional start and ty. Its failure text is prefixed "grammar
  // build error: ". On success the PyGrammar takes ownership of the assembled SPG.
  auto grammar =
      SPG::assemble(std::move(entries), std::move(typing_rules), std::move(pairs), std::move(start), std::move(ty));
  if (!grammar) throw ValueError("grammar build error: " + grammar.error());
  return PyGrammar{std::move(grammar).value()};
}

// Returns true only when nt is known, has at least one alternative, and every alternative j passes
// g.is_transparent(i, j). An unknown name or an empty production list gives false instead of an
// error, unlike productions(). For example, if alternative 0 passes and alternative 1 fails, the
// loop returns false at j = 1.
bool is_transparent(const SPG& g, std::string_view nt) {
  std::optional<size_t> i = g.index_of(nt);
  if (!i) return false;
  const std::vector<engine::grammar::Production>* alternatives = g.productions_at(*i);
  if (alternatives == nullptr || alternatives->empty()) return false;
  for (size_t j = 0; j < alternatives->size(); ++j) {
    if (!g.is_transparent(*i, j)) return false;
  }
  return true;
}

// Writes the kind, then the binding in brackets if there is one, then the name, with no separator
// between them. For example, kind "nonterminal", binding "e", name "Expr" gives
// "nonterminal[e]Expr".
std::string symbol_repr(const PySymbol& s) {
  std::string out = s.kind;
  if (s.binding) out += "[" + *s.binding + "]";
  out += s.name;
  return out;
}

}  // namespace

// A terminal's name field holds its regex rendered back to pattern text, while a nonterminal's
// holds its name. The binding is copied in both cases.
PySymbol PySymbol::from_inner(const engine::grammar::Symbol& symbol) {
  if (symbol.is_terminal()) return PySymbol{"terminal", regex::ops::to_pattern(symbol.regex), symbol.binding};
  return PySymbol{"nonterminal", symbol.name, symbol.binding};
}

// Only the right-hand symbols are copied, in order, each converted through PySymbol::from_inner.
PyProduction PyProduction::from_inner(const engine::grammar::Production& production) {
  PyProduction out;
  out.rhs.reserve(production.rhs.size());
  for (const auto& symbol : production.rhs) out.rhs.push_back(PySymbol::from_inner(symbol));
  return out;
}

// Copies the segment's text and its start, end and index, so the Segment stays valid without the
// tokenizer.
PySegment PySegment::from_inner(const engine::grammar::Segment& segment) {
  return PySegment{segment.text, segment.start, segment.end, segment.index};
}

TAVREL_PY_DEFINE(PyGrammar, cls) {
  // Loading failures surface as ValueError with the loader's message after "grammar load error: ".
  cls.constructor("SPG(source)", [](std::string_view source) {
    auto grammar = SPG::load(source);
    if (!grammar) throw ValueError("grammar load error: " + grammar.error());
    return PyGrammar{std::move(grammar).value()};
  });
  cls.static_method(
      "build(productions, rules=..., rewrites=..., start=None, ty=None)",
      "Assemble a grammar structurally, no `.tav` source. A production is\n"
      "`(name, rule, alternatives)` where each symbol is a `(kind, value,\n"
      "binding)` triple with kind one of `\"nt\" | \"lit\" | \"re\"`; a rule is\n"
      "`(name, premises, conclusion)` in the inference notation; `ty` names\n"
      "the type fragment (the `Ty*` of the surface syntax). Runs the same\n"
      "validation as loading source.",
      [](std::vector<ProductionRecord> productions, std::vector<RuleRecord> rules, std::vector<RewriteRecord> rewrites,
         std::optional<std::string> start, std::optional<std::string> ty) {
        // All conversion and validation happens in the build() helper above.
        return build(std::move(productions), std::move(rules), std::move(rewrites), std::move(start), std::move(ty));
      });
  cls.method("source($self)", "Render the grammar back to `.tav` source.",
             [](const PyGrammar& self) { return self.inner.to_spec_string(); });
  cls.getter("start", nullptr, [](const PyGrammar& self) { return self.inner.start; });
  cls.method("nonterminals($self)", "", [](const PyGrammar& self) { return self.inner.nonterminals; });
  // An unknown nonterminal raises ValueError here, whereas is_transparent returns false for one.
  // Each alternative is copied into a PyProduction in stored order.
  cls.method("productions($self, nt)", "", [](const PyGrammar& self, std::string_view nt) {
    auto it = self.inner.productions.find(std::string(nt));
    if (it == self.inner.productions.end()) throw ValueError("unknown nonterminal: " + std::string(nt));
    std::vector<PyProduction> out;
    out.reserve(it->second.size());
    for (const auto& p : it->second) out.push_back(PyProduction::from_inner(p));
    return out;
  });
  cls.method("nt_rule($self, nt)", "Rule name attached to a nonterminal, if any.",
             [](const PyGrammar& self, std::string_view nt) -> std::optional<std::string> {
               // None is returned both for a name that is not a nonterminal and for one with no
               // attached rule; callers cannot tell the two apart.
               auto it = self.inner.nt_rules.find(std::string(nt));
               if (it == self.inner.nt_rules.end()) return std::nullopt;
               return it->second;
             });
  // Names come out in the iteration order of the rules container.
  cls.method("rule_names($self)", "", [](const PyGrammar& self) {
    std::vector<std::string> out;
    out.reserve(self.inner.rules.size());
    for (const auto& [name, rule] : self.inner.rules) out.push_back(name);
    return out;
  });
  cls.method("is_transparent($self, nt)", "Is every production of `nt` a transparent wrapper?",
             [](const PyGrammar& self, std::string_view nt) { return is_transparent(self.inner, nt); });
  // A grammar without a tokenizer yields an empty list here, while tokenize() raises in the same
  // case.
  cls.method("specials($self)", "", [](const PyGrammar& self) {
    if (!self.inner.tokenizer) return std::vector<std::string>{};
    return self.inner.tokenizer->specials();
  });
  cls.method("tokenize($self, input)", "", [](const PyGrammar& self, std::string_view input) {
    if (!self.inner.tokenizer) throw ValueError("tokenize error: tokenizer not initialized");
    // The const tokenizer works on its own copy when it needs a rebuild, so
    // the grammar is never changed.
    auto segments = std::as_const(*self.inner.tokenizer).tokenize(input);
    // The tokenizer's own message follows the "tokenize error: " prefix.
    if (!segments) throw ValueError("tokenize error: " + segments.error());
    std::vector<PySegment> out;
    out.reserve(segments->size());
    for (const auto& s : *segments) out.push_back(PySegment::from_inner(s));
    return out;
  });
  // Added last, so the typing members follow the loading and inspection members on the class.
  define_typing_members(cls);
}

TAVREL_PY_DEFINE(PyProduction, cls) {
  cls.getter("rhs", "RHS symbols as a list.", [](const PyProduction& self) { return self.rhs; });
  // The count is widened to uint64_t for the binding.
  cls.getter("len", "Number of symbols on the RHS.",
             [](const PyProduction& self) { return uint64_t{self.rhs.size()}; });
  // The symbols are joined by a single space inside "Production(...)". For example,
  // nonterminal[e]Expr followed by terminal pattern a gives "Production(nonterminal[e]Expr
  // terminala)".
  cls.repr([](const PyProduction& self) {
    std::string out = "Production(";
    for (size_t i = 0; i < self.rhs.size(); ++i) {
      if (i) out += ' ';
      out += symbol_repr(self.rhs[i]);
    }
    out += ')';
    return out;
  });
}

TAVREL_PY_DEFINE(PySymbol, cls) {
  cls.getter("kind", "\"terminal\" or \"nonterminal\".", [](const PySymbol& self) { return self.kind; });
  cls.getter("name", "Nonterminal name, or regex pattern for terminals.",
             [](const PySymbol& self) { return self.name; });
  cls.getter("binding", "Binding name if this symbol is annotated with one.",
             [](const PySymbol& self) { return self.binding; });
  // Decided by comparing the kind text, which from_inner sets to exactly "terminal" or
  // "nonterminal".
  cls.method("is_terminal($self)", "Whether this is a terminal symbol.",
             [](const PySymbol& self) { return self.kind == "terminal"; });
  cls.method("has_binding($self)", "Whether this symbol has a binding annotation.",
             [](const PySymbol& self) { return self.binding.has_value(); });
  cls.repr([](const PySymbol& self) { return symbol_repr(self); });
}

TAVREL_PY_DEFINE(PySegment, cls) {
  cls.getter("text", "The text of this segment.", [](const PySegment& self) { return self.text; });
  cls.getter("start", "Byte start position in the original input.", [](const PySegment& self) { return self.start; });
  cls.getter("end", "Byte end position in the original input.", [](const PySegment& self) { return self.end; });
  cls.getter("index", "Index in the token stream.", [](const PySegment& self) { return self.index; });
  // Clamps to 0 when end is before start, so the unsigned subtraction cannot wrap. Start 3, end 8
  // gives 5; start 5, end 3 gives 0.
  cls.getter("len", "Length in bytes.",
             [](const PySegment& self) { return self.end < self.start ? uint64_t{0} : self.end - self.start; });
  // The text is placed between single quotes without escaping, followed by the token index.
  cls.repr([](const PySegment& self) { return "Segment('" + self.text + "' @ " + std::to_string(self.index) + ")"; });
}

}  // namespace tavrel::ffi::python::grammar
