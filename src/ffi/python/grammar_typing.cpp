// The typing members of SPG: type text parsed and rendered in the
// grammar's own notation, normalization and unification (plain or modulo
// the rewrite pairs), the declared rewrites, the realizability class, the
// constructor signature and the compiled listing of a rule. The typing layer
// computes each (typing/grammar_types.h); this file converts and raises.
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ffi/python/grammar.h"
#include "ffi/python/typing.h"
#include "typing/complete.h"
#include "typing/grammar_types.h"
#include "typing/syntax.h"
#include "typing/term.h"

namespace tavrel::ffi::python::grammar {

using binding::ValueError;
using engine::grammar::SPG;
using python::typing::PyTerm;
using tavrel::typing::term::Term;
namespace grammar_types = tavrel::typing::grammar_types;

namespace {

// Failures of the typing layer carry its message as it is, without a prefix.
template <class T>
T value_or_raise(Result<T> r) {
  // On failure the error is taken out of the Result and raised as it is. On success the value is
  // moved out, so r is consumed either way.
  if (!r) throw ValueError(r.take_error());
  return std::move(r).value();
}

// The text is parsed against the grammar's own structure, so the same string can give different
// terms under different grammars.
Term parse_type(const SPG& grammar, std::string_view text) { return value_or_raise(Term::parse(grammar, text)); }

// Only the Sound class carries a list, the uninhabited sorts moved out of the result. Syntactic
// and Inhabited always pair with an empty list.
std::tuple<std::string, std::vector<std::string>> completeness(const SPG& grammar) {
  using Kind = tavrel::typing::complete::RealizabilityClass::Kind;
  auto cls = tavrel::typing::complete::completeness(grammar);
  switch (cls.kind) {
    case Kind::Syntactic: return {"syntactic", {}};
    case Kind::Inhabited: return {"inhabited", {}};
    case Kind::Sound: return {"sound", std::move(cls.uninhabited)};
  }
  // Reached only if the kind is none of the three handled enumerators. It raises logic_error
  // rather than ValueError.
  throw std::logic_error("completeness: unknown realizability class");
}

std::vector<std::tuple<std::string, uint64_t>> signature(const SPG& grammar) {
  std::vector<std::tuple<std::string, uint64_t>> out;
  // Each (name, arity) pair becomes a tuple in the order constructor_signature yields them. The
  // arity is passed on as uint64_t.
  for (auto& [name, arity] : grammar_types::constructor_signature(grammar)) out.emplace_back(std::move(name), arity);
  return out;
}

// The bindings of `unify` (modulo clear) and `unify_modulo` (modulo set).
std::optional<binding::Dict<std::string, std::string>> unify(const SPG& grammar, std::string_view a, std::string_view b,
                                                             bool modulo) {
  // The typing layer returns an optional inside a Result. An error raises, an empty optional (a
  // clash) becomes None, and otherwise the var-to-type map is wrapped as a Dict.
  auto bindings = value_or_raise(grammar_types::unify_texts(grammar, a, b, modulo));
  if (!bindings) return std::nullopt;
  return binding::Dict<std::string, std::string>{std::move(*bindings)};
}

}  // namespace

// Called once, from SPG's class definition, after its own members are in place.
void define_typing_members(binding::ClassBuilder<PyGrammar>& cls) {
  cls.method("parse_type($self, s)", "Parse a type string into its term (tree), using the grammar's structure.",
             [](const PyGrammar& self, std::string_view s) { return PyTerm::from_inner(parse_type(self.inner, s)); });
  cls.method(
      "show($self, t)", "Render a term back to the grammar's surface syntax.",
      [](const PyGrammar& self, const PyTerm& t) { return tavrel::typing::syntax::render(self.inner, t.inner); });
  cls.method("normalize($self, s)", "Normal form of a type under the grammar's rewrite theory.",
             [](const PyGrammar& self, std::string_view s) {
               // The text is parsed and normalized by the typing layer; any parse or rewrite
               // failure is raised with its bare message.
               return PyTerm::from_inner(value_or_raise(grammar_types::normal_form(self.inner, s)));
             });
  cls.method(
      "unify($self, a, b)", "Unify two types in the free theory: `var \u2192 type` bindings, or `None` on\nclash.",
      [](const PyGrammar& self, std::string_view a, std::string_view b) { return unify(self.inner, a, b, false); });
  cls.method(
      "unify_modulo($self, a, b)", "Unify two types modulo the rewrite theory (normalize, then unify).",
      [](const PyGrammar& self, std::string_view a, std::string_view b) { return unify(self.inner, a, b, true); });
  cls.method("rewrites($self)", "The declared rewrite theory, as `(lhs, rhs)` source pairs.",
             [](const PyGrammar& self) {
               // Pairs are copied out in the grammar's stored order, as source text.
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
             [](const PyGrammar& self, std::string_view rule) {
               // An unknown rule name or a lowering failure raises ValueError with the typing
               // layer's message; otherwise the listing is returned as it is.
               return value_or_raise(grammar_types::rule_listing(self.inner, rule));
             });
}

}  // namespace tavrel::ffi::python::grammar
