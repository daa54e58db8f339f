// The typing members of SPG: type text parsed and rendered in the
// grammar's own notation, normalization and unification (plain or modulo
// the rewrite pairs), the declared rewrites, the realizability class, the
// constructor signature and the compiled listing of a rule. Nothing is
// cached: every call works from the grammar alone.
#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ffi/python/grammar.h"
#include "ffi/python/typing.h"
#include "typing/complete.h"
#include "typing/ir.h"
#include "typing/loader.h"
#include "typing/normalize.h"
#include "typing/syntax.h"
#include "typing/term.h"
#include "typing/unify.h"

namespace tavrel::ffi::python::grammar {

using binding::ValueError;
using engine::grammar::SPG;
using python::typing::PyTerm;
using tavrel::typing::term::Term;

namespace {

// Type errors carry the parser's message as it is, without a prefix.
Term parse_type(const SPG& grammar, std::string_view text) {
  auto term = Term::parse(grammar, text);
  if (!term) throw ValueError(term.take_error());
  return std::move(term).value();
}

std::tuple<std::string, std::vector<std::string>> completeness(const SPG& grammar) {
  using Kind = tavrel::typing::complete::RealizabilityClass::Kind;
  auto cls = tavrel::typing::complete::completeness(grammar);
  switch (cls.kind) {
    case Kind::Syntactic: return {"syntactic", {}};
    case Kind::Inhabited: return {"inhabited", {}};
    case Kind::Sound: return {"sound", std::move(cls.uninhabited)};
  }
  throw std::logic_error("completeness: unknown realizability class");
}

std::vector<std::tuple<std::string, uint64_t>> signature(const SPG& grammar) {
  std::vector<std::tuple<std::string, uint64_t>> out;
  for (const auto& [name, alternatives] : grammar.productions) {
    for (const auto& alternative : alternatives) {
      uint64_t arity = 0;
      for (const auto& symbol : alternative.rhs) arity += symbol.is_nonterminal() ? 1 : 0;
      out.emplace_back(name, arity);
    }
  }
  // Sorting by (name bytes, arity) and dropping repeats gives the list of
  // distinct pairs in its final order, whatever the map's order was.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string ir(const SPG& grammar, std::string_view name) {
  auto it = grammar.rules.find(std::string(name));
  if (it == grammar.rules.end()) throw ValueError("no rule '" + std::string(name) + "'");
  auto trees = tavrel::typing::loader::type_trees(grammar);
  return tavrel::typing::ir::compile(it->second, trees).to_string();
}

}  // namespace

std::optional<binding::Dict<std::string, std::string>> PyGrammar::unify_impl(const SPG& grammar, std::string_view a,
                                                                             std::string_view b, bool modulo) {
  Term ta = parse_type(grammar, a);
  Term tb = parse_type(grammar, b);
  tavrel::typing::term::Substitution s;
  bool ok = modulo ? tavrel::typing::normalize::unify_modulo(
                         tavrel::typing::normalize::normalizer_from_grammar(grammar), ta, tb, s, true)
                   : tavrel::typing::term::unify(ta, tb, s, true);
  if (!ok) return std::nullopt;
  binding::Dict<std::string, std::string> out;
  out.items.reserve(s.size());
  for (const auto& [var, term] : s) {
    out.items.emplace_back(var, tavrel::typing::syntax::render(grammar, tavrel::typing::term::apply(term, s)));
  }
  return out;
}

void define_typing_members(binding::ClassBuilder<PyGrammar>& cls) {
  cls.method("parse_type($self, s)", "Parse a type string into its term (tree), using the grammar's structure.",
             [](const PyGrammar& self, std::string_view s) { return PyTerm::from_inner(parse_type(self.inner, s)); });
  cls.method(
      "show($self, t)", "Render a term back to the grammar's surface syntax.",
      [](const PyGrammar& self, const PyTerm& t) { return tavrel::typing::syntax::render(self.inner, t.inner); });
  cls.method("normalize($self, s)", "Normal form of a type under the grammar's rewrite theory.",
             [](const PyGrammar& self, std::string_view s) {
               Term t = parse_type(self.inner, s);
               auto normalizer = tavrel::typing::normalize::normalizer_from_grammar(self.inner);
               return PyTerm::from_inner(normalizer.normalize(t));
             });
  cls.method("unify($self, a, b)",
             "Unify two types in the free theory: `var \u2192 type` bindings, or `None` on\nclash.",
             [](const PyGrammar& self, std::string_view a, std::string_view b) {
               return PyGrammar::unify_impl(self.inner, a, b, false);
             });
  cls.method("unify_modulo($self, a, b)", "Unify two types modulo the rewrite theory (normalize, then unify).",
             [](const PyGrammar& self, std::string_view a, std::string_view b) {
               return PyGrammar::unify_impl(self.inner, a, b, true);
             });
  cls.method("rewrites($self)", "The declared rewrite theory, as `(lhs, rhs)` source pairs.",
             [](const PyGrammar& self) {
               std::vector<std::tuple<std::string, std::string>> out;
               out.reserve(self.inner.rewrites.size());
               for (const auto& [lhs, rhs] : self.inner.rewrites) out.emplace_back(lhs, rhs);
               return out;
             });
  cls.method("completeness($self)",
             "The realizability class of the grammar, as `(kind, uninhabited)`:\n"
             "`(\"syntactic\", [])` \u2014 no typing rules, live \u21d4 realizable;\n"
             "`(\"inhabited\", [])` \u2014 every ascribed sort has a universal inhabitant,\n"
             "live \u21d2 realizable; `(\"sound\", sorts)` \u2014 pruning is sound, but a live\n"
             "prefix may be uninhabited at the listed sorts.",
             [](const PyGrammar& self) { return completeness(self.inner); });
  cls.method("signature($self)",
             "The type signature: every constructor (nonterminal) with an arity it\nappears at, sorted.",
             [](const PyGrammar& self) { return signature(self.inner); });
  cls.method("ir($self, rule)", "The compiled IR of a typing rule: the instruction stream it lowers to.",
             [](const PyGrammar& self, std::string_view rule) { return ir(self.inner, rule); });
}

}  // namespace tavrel::ffi::python::grammar
