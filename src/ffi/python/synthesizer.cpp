// Synthesizer: feeding, trial parses, the three-valued verdict, the
// candidate mask, the root type and the Python-side typing context.
#include "ffi/python/synthesizer.h"

#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ffi/python/grammar.h"
#include "ffi/python/parse.h"
#include "ffi/python/tree_text.h"
#include "ffi/python/typing.h"
#include "typing/normalize.h"
#include "typing/term.h"
#include "typing/unify.h"

namespace tavrel::ffi::python::typing {

using binding::RuntimeError;
using binding::ValueError;
using engine::structure::ast::FusionAST;
using engine::structure::ast::TextExtent;
using engine::synth::Synthesizer;
using tavrel::typing::term::Term;

namespace {

// "\nTree i:\n" and the tree text of each root, in root order; a text past
// the forest's byte budget is refused instead of exhausting memory. `text`
// is the text's extent where the call that made the forest measured it.
binding::Object tree_text_or_raise(Result<FusionAST> parsed, const std::optional<TextExtent>& text) {
  // A failed parse raises RuntimeError carrying the engine's error. Otherwise the extent that the
  // forest's own call measured is passed on, when there is one, so to_py can skip its sizing walk.
  if (!parsed) throw RuntimeError(parsed.take_error());
  return tree_text::to_py(parsed.value(), engine::structure::ast::kTreeTextBudget, text ? &*text : nullptr);
}

// The type text is parsed with the synthesizer's grammar, so operators the grammar defines build
// constructor terms. A parse failure becomes a ValueError that quotes the text and the parser's
// message.
Term parse_type_or_raise(const engine::grammar::SPG& grammar, std::string_view text) {
  auto term = Term::parse(grammar, text);
  if (!term) throw ValueError("invalid type '" + std::string(text) + "': " + term.error());
  return std::move(term).value();
}

// The forest of the current input after copying the Python-side context in
// (the synthesizer's cached one, valid until its next call), or null when
// the parse fails.
const FusionAST* parse_in_context(PySynthesizer& self) {
  // parse_cached returns a pointer into the synthesizer's cache. A failed Result is reduced to
  // null and its error is dropped, so callers here only tell a dead input from a live one.
  auto parsed = self.inner.parse_cached(self.ctx);
  return parsed ? *parsed : nullptr;
}

// A new synthesizer starts with an empty Python-side context and no held vocabulary.
PySynthesizer make(engine::grammar::SPG grammar, std::string input) {
  return PySynthesizer{Synthesizer(std::move(grammar), std::move(input)), {}, {}, {}};
}

// The items of a list or tuple (borrowed), or none for another sequence.
std::span<PyObject* const> sequence_items(PyObject* o) {
  // The exact-type checks keep subclasses out. Only a plain list or tuple has its item array read
  // directly, as borrowed pointers, and any other sequence yields an empty span.
  if (PyList_CheckExact(o)) return {PySequence_Fast_ITEMS(o), static_cast<size_t>(PyList_GET_SIZE(o))};
  if (PyTuple_CheckExact(o)) return {PySequence_Fast_ITEMS(o), static_cast<size_t>(PyTuple_GET_SIZE(o))};
  return {};
}

// The vocabulary of mask's `candidates`: the one kept when they are the
// same items as last time (strs do not change, and the held references
// keep the identities), else converted as any list of strs is.
std::shared_ptr<const engine::synth::Vocabulary> vocabulary_of(PySynthesizer& self, PyObject* candidates) {
  // Reuse is tried only for a plain list or tuple and only when a vocabulary is already held.
  // Other iterables are converted afresh on every call.
  const bool indexable = PyList_CheckExact(candidates) || PyTuple_CheckExact(candidates);
  if (indexable && self.vocab) {
    // The same objects in the same order: one comparison of the two item
    // arrays.
    const std::span<PyObject* const> items = sequence_items(candidates);
    const std::span<PyObject* const> held = sequence_items(self.vocab_items.get());
    if (items.size() == held.size() &&
        (items.empty() || std::memcmp(items.data(), held.data(), items.size() * sizeof(PyObject*)) == 0))
      return self.vocab;
  }
  // Both held values are dropped before converting. A conversion that throws then leaves nothing
  // held, and the next call rebuilds.
  self.vocab.reset();
  self.vocab_items = binding::Object();
  auto vocab = std::make_shared<engine::synth::Vocabulary>();
  try {
    if (indexable) {
      // Straight into the vocabulary's buffer; converting a str runs no
      // Python code, so the items stay the ones converted.
      for (PyObject* item : sequence_items(candidates)) vocab->add(binding::str_utf8(item));
    } else {
      // Non-indexable iterables go through the generic list-of-str conversion and are never
      // cached, since they have no item array whose identities could be compared.
      for (const std::string& text : binding::FromPy<std::vector<std::string>>::convert(candidates)) vocab->add(text);
    }
  } catch (binding::PythonError& e) {
    // The argument name is attached to the Python error so the caller sees that `candidates` was
    // at fault. The same exception is then rethrown.
    binding::add_argument_note(e, "candidates");
    throw;
  } catch (const binding::Raise& r) {
    // A C++-side Raise is first turned into its Python error so the same argument note can be
    // attached before throwing.
    binding::PythonError e = r.to_python();
    binding::add_argument_note(e, "candidates");
    throw e;
  }
  // Only a list or tuple is remembered. A list is snapshotted into a tuple, so later changes the
  // caller makes to the list cannot alter the held items. The tuple's references keep each item
  // alive, so a freed object's address cannot be reused and match by accident.
  if (indexable) {
    self.vocab_items = PyTuple_CheckExact(candidates) ? binding::Object::borrow(candidates)
                                                      : binding::checked(PyList_AsTuple(candidates));
    self.vocab = vocab;
  }
  // The caller always gets the vocabulary just built, whether or not it was kept for the next
  // call.
  return vocab;
}

}  // namespace

TAVREL_PY_DEFINE(PySynthesizer, cls) {
  cls.constructor("Synthesizer(spec_source, input=\"\")", [](std::string_view spec_source, std::string input) {
    // The grammar is loaded from its source text, and a load failure is reported as ValueError.
    auto grammar = engine::grammar::SPG::load(spec_source);
    if (!grammar) throw ValueError("failed to load grammar: " + grammar.error());
    return make(std::move(grammar).value(), std::move(input));
  });
  cls.static_method(
      "from_grammar(grammar, input=\"\")", "A synthesizer over an already-built grammar (no `.tav` re-parse).",
      [](const grammar::PyGrammar& grammar, std::string input) { return make(grammar.inner, std::move(input)); });
  cls.method("set_input($self, input)", "Reset the input, keeping the loaded grammar.",
             [](PySynthesizer& self, std::string_view input) { self.inner.set_input(input); });
  cls.method("input($self)", "Current accumulated input.",
             [](const PySynthesizer& self) { return self.inner.input(); });
  cls.method("parse($self)", "Parse, returning an AST string.", [](PySynthesizer& self) {
    std::optional<TextExtent> text;
    // The parse is served from the synthesizer's cache and given the current context. It also
    // fills in the text extent, if it measured one.
    auto parsed = self.inner.parse_cached(self.ctx, &text);
    if (!parsed) throw RuntimeError(parsed.take_error());
    // parsed holds a pointer to the cached forest, hence the double dereference.
    return tree_text::to_py(**parsed, engine::structure::ast::kTreeTextBudget, text ? &*text : nullptr);
  });
  cls.method("feed($self, token)", "Feed one token (state-altering).", [](PySynthesizer& self, std::string_view token) {
    std::optional<TextExtent> text;
    // Feeding alters the synthesizer's input. It takes the context as it is now, and the new
    // forest's tree text is returned.
    auto fed = self.inner.feed_with(token, self.ctx, &text);
    return tree_text_or_raise(std::move(fed), text);
  });
  cls.method("try_feed($self, token)", "Try feeding one token without altering state.",
             [](PySynthesizer& self, std::string_view token) {
               std::optional<TextExtent> text;
               // try_feed is given no context argument. It parses with whatever context was last
               // copied into the engine synthesizer.
               auto tried = self.inner.try_feed(token, &text);
               return tree_text_or_raise(std::move(tried), text);
             });
  cls.method("mask($self, candidates)",
             "The constrained-generation mask: for each candidate continuation, can the\n"
             "current input still be extended by it (a typed parse of input + candidate)?\n"
             "One native pass over the whole candidate set; the state is not changed.",
             [](PySynthesizer& self, binding::Object candidates) {
               // The vocabulary is reused across calls when the same candidate objects come back,
               // so a decoder loop does not reconvert its token list at every step.
               return self.inner.mask_vocabulary(vocabulary_of(self, candidates.get()));
             });
  cls.method("in_scope($self, expected=None)",
             "In-scope names whose type unifies with `expected` (every name when\n"
             "`expected` is `None`). This is the var rule's membership constraint\n"
             "intersected with a type: the type-filtered set of identifiers a\n"
             "generator may emit at a hole, the masking signal the var rule denotes.",
             [](const PySynthesizer& self, std::optional<std::string> expected) {
               std::vector<std::string> out;
               // With no expected type, every name in the context is returned with no type test.
               if (!expected) {
                 self.ctx.for_each([&](const std::string& name, const Term&) { out.push_back(name); });
                 return out;
               }
               const engine::grammar::SPG& grammar = self.inner.grammar();
               Term want = parse_type_or_raise(grammar, *expected);
               // The equational theory used to unify modulo is derived from the grammar anew on
               // each call.
               const auto theory = tavrel::typing::normalize::normalizer_from_grammar(grammar);
               // Each name is tested from an empty substitution of its own.
               self.ctx.for_each([&](const std::string& name, const Term& ty) {
                 // A fresh substitution for each name keeps bindings made while unifying one name
                 // from constraining the next.
                 tavrel::typing::term::Substitution s;
                 if (tavrel::typing::normalize::unify_modulo(theory, want, ty, s, true)) out.push_back(name);
               });
               return out;  // the context walks names in ascending byte order
             });
  cls.method("status($self)",
             "The three-valued verdict on the current input: `\"typed\"` (a complete,\n"
             "well-typed parse), `\"live\"` (a completable prefix), or `\"dead\"`.",
             [](PySynthesizer& self) -> std::string {
               const FusionAST* forest = parse_in_context(self);
               // A failed parse means no completion exists, which is "dead". Otherwise
               // completeness of the forest separates "typed" from "live".
               if (!forest) return "dead";
               return forest->is_complete() ? "typed" : "live";
             });
  cls.method("root_type($self)", "The type of a complete root, as a term.",
             [](PySynthesizer& self) -> std::optional<PyTerm> {
               const FusionAST* forest = parse_in_context(self);
               if (!forest) return std::nullopt;
               const auto& runtime = self.inner.runtime();
               // The first root, in root order, that has a complete alternative, has a node and
               // whose evidence yields a type is answered. If none qualifies, the answer is None.
               for (size_t root : forest->roots) {
                 if (!engine::structure::ast::node_has_complete_alt(forest->arena, root)) continue;
                 const auto* node = forest->arena.node(root);
                 if (!node) continue;
                 if (auto ty = runtime.evidence_of(node->evidence)) return PyTerm::from_inner(std::move(*ty));
               }
               return std::nullopt;
             });
  cls.method("add_to_ctx($self, name, ty)",
             "Add a variable to the typing context. The type is parsed with the grammar\n"
             "into its tree, so a structured type (`A -> B`) becomes a constructor, not a\n"
             "flat leaf.",
             [](PySynthesizer& self, std::string name, std::string_view ty) {
               Term term = parse_type_or_raise(self.inner.grammar(), ty);
               // shadow returns a new context in which this name's new type hides any earlier
               // binding of the same name. That context replaces the held one.
               self.ctx = self.ctx.shadow(std::move(name), std::move(term));
             });
  cls.method("clear_ctx($self)", "Clear the typing context.",
             [](PySynthesizer& self) { self.ctx = tavrel::typing::context::Context(); });
  cls.method("is_complete($self)", "Whether the parsed tree is complete.", [](PySynthesizer& self) {
    const FusionAST* forest = parse_in_context(self);
    // A dead input short-circuits to False before the forest is read.
    return forest && forest->is_complete();
  });
  cls.method("grammar($self)", "Expose the grammar for inspection.",
             [](const PySynthesizer& self) { return grammar::PyGrammar{self.inner.grammar()}; });
  cls.method("get_rule($self, name)", "Get a specific typing rule by name.",
             [](const PySynthesizer& self, std::string name) -> std::optional<PyTypingRule> {
               const auto& rules = self.inner.grammar().rules;
               auto it = rules.find(name);
               // An unknown rule name gives None rather than raising.
               if (it == rules.end()) return std::nullopt;
               return PyTypingRule::from_inner(it->second);
             });
  cls.method("ast($self)", "Return the current AST as a structured object.", [](PySynthesizer& self) {
    // An Ast holds no text, so the tree-text budget does not bound it.
    struct NoTextBudget {
      // s is declared before saved, so saved's initializer reads the budget through an
      // already-bound reference.
      Synthesizer& s;
      size_t saved = s.text_budget();
      explicit NoTextBudget(Synthesizer& synth) : s(synth) { s.set_text_budget(static_cast<size_t>(-1)); }
      NoTextBudget(const NoTextBudget&) = delete;
      NoTextBudget& operator=(const NoTextBudget&) = delete;
      ~NoTextBudget() { s.set_text_budget(saved); }
    } unbounded{self.inner};
    // parse_with is not the cached parse. Its forest is moved into the returned Ast, together with
    // the runtime that resolves its evidence.
    auto parsed = self.inner.parse_with(self.ctx);
    if (!parsed) throw RuntimeError("parse error: " + parsed.error());
    return parse::PyAst::from_fusion(std::move(parsed).value(), self.inner.runtime());
  });
}

}  // namespace tavrel::ffi::python::typing
