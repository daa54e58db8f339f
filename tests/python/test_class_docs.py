"""Docstrings and text signatures of the twelve classes, in one table.

`help()`, IDEs and `inspect.signature` read these, so a changed text is a
changed interface. A getter has no signature (None in the table); a doc of
None means the member has none. A class's members are listed in the order
it declares them, every member unless the class is in PARTIAL.
"""

import unittest

import tavrel

# class name: (class text signature, class doc, {member: (text signature, doc)})
SURFACE = {
    "SPG": ("(source)", "", {
        "build": ("(productions, rules=..., rewrites=..., start=None, ty=None)",
                  "Assemble a grammar structurally, no `.tav` source. A production is\n"
                  "`(name, rule, alternatives)` where each symbol is a `(kind, value,\n"
                  "binding)` triple with kind one of `\"nt\" | \"lit\" | \"re\"`; a rule is\n"
                  "`(name, premises, conclusion)` in the inference notation; `ty` names\n"
                  "the type fragment (the `Ty*` of the surface syntax). Runs the same\n"
                  "validation as loading source."),
        "source": ("($self)", "Render the grammar back to `.tav` source."),
        "nonterminals": ("($self)", None),
        "productions": ("($self, nt)", None),
        "nt_rule": ("($self, nt)", "Rule name attached to a nonterminal, if any."),
        "rule_names": ("($self)", None),
        "is_transparent": ("($self, nt)", "Is every production of `nt` a transparent wrapper?"),
        "specials": ("($self)", None),
        "tokenize": ("($self, input)", None),
        "parse_type": ("($self, s)", "Parse a type string into its term (tree), using the grammar's structure."),
        "show": ("($self, t)", "Render a term back to the grammar's surface syntax."),
        "normalize": ("($self, s)", "Normal form of a type under the grammar's rewrite theory."),
        "unify": ("($self, a, b)", "Unify two types in the free theory: `var → type` bindings, or `None` on\nclash."),
        "unify_modulo": ("($self, a, b)", "Unify two types modulo the rewrite theory (normalize, then unify)."),
        "rewrites": ("($self)", "The declared rewrite theory, as `(lhs, rhs)` source pairs."),
        "completeness": ("($self)",
                         "The realizability class of the grammar, as `(kind, uninhabited)`:\n"
                         "`(\"syntactic\", [])` — no typing rules, live ⇔ realizable;\n"
                         "`(\"inhabited\", [])` — every ascribed sort has a universal inhabitant,\n"
                         "live ⇒ realizable; `(\"sound\", sorts)` — pruning is sound, but a live\n"
                         "prefix may be uninhabited at the listed sorts."),
        "signature": ("($self)", "The type signature: every constructor (nonterminal) with an arity it\nappears at, sorted."),
        "ir": ("($self, rule)", "The compiled IR of a typing rule: the instruction stream it lowers to."),
        "start": (None, None),
    }),
    "Production": (None, None, {
        "rhs": (None, "RHS symbols as a list."),
        "len": (None, "Number of symbols on the RHS."),
    }),
    "Symbol": (None, None, {
        "is_terminal": ("($self)", "Whether this is a terminal symbol."),
        "has_binding": ("($self)", "Whether this symbol has a binding annotation."),
        "kind": (None, '"terminal" or "nonterminal".'),
        "name": (None, "Nonterminal name, or regex pattern for terminals."),
        "binding": (None, "Binding name if this symbol is annotated with one."),
    }),
    "Segment": (None, None, {
        "text": (None, "The text of this segment."),
        "start": (None, "Byte start position in the original input."),
        "end": (None, "Byte end position in the original input."),
        "index": (None, "Index in the token stream."),
        "len": (None, "Length in bytes."),
    }),
    "Ast": (None, None, {
        "node_count": ("($self)", "Total arena node count."),
        "is_complete": ("($self)", "Whether any root is a complete parse."),
        "type_of": ("($self, evidence)", "Resolve an evidence ID to a type string."),
        "roots": (None, "Root nodes of the parse forest."),
        "input": (None, "The input string that was parsed."),
    }),
    "Node": (None, None, {
        "is_complete": ("($self)", None),
        "nt_name": ("($self)", None),
        "child_count": ("($self)", None),
        **{name: (None, None) for name in ("nodeid", "evidence", "text", "start", "end", "rhs", "children")},
    }),
    "Child": (None, None, {
        "terminal_text": ("($self)", None),
        "terminal_complete": ("($self)", None),
        "kind": (None, None),
        "node": (None, None),
    }),
    "Synthesizer": ('(spec_source, input="")', "", {
        "from_grammar": ('(grammar, input="")', "A synthesizer over an already-built grammar (no `.tav` re-parse)."),
        "set_input": ("($self, input)", "Reset the input, keeping the loaded grammar."),
        "input": ("($self)", "Current accumulated input."),
        "parse": ("($self)", "Parse, returning an AST string."),
        "feed": ("($self, token)", "Feed one token (state-altering)."),
        "try_feed": ("($self, token)", "Try feeding one token without altering state."),
        "mask": ("($self, candidates)",
                 "The constrained-generation mask: for each candidate continuation, can the\n"
                 "current input still be extended by it (a typed parse of input + candidate)?\n"
                 "One native pass over the whole candidate set; the state is not changed."),
        "in_scope": ("($self, expected=None)",
                     "In-scope names whose type unifies with `expected` (every name when\n"
                     "`expected` is `None`). This is the var rule's membership constraint\n"
                     "intersected with a type: the type-filtered set of identifiers a\n"
                     "generator may emit at a hole, the masking signal the var rule denotes."),
        "status": ("($self)",
                   "The three-valued verdict on the current input: `\"typed\"` (a complete,\n"
                   "well-typed parse), `\"live\"` (a completable prefix), or `\"dead\"`."),
        "root_type": ("($self)", "The type of a complete root, as a term."),
        "add_to_ctx": ("($self, name, ty)",
                       "Add a variable to the typing context. The type is parsed with the grammar\n"
                       "into its tree, so a structured type (`A -> B`) becomes a constructor, not a\n"
                       "flat leaf."),
        "clear_ctx": ("($self)", "Clear the typing context."),
        "is_complete": ("($self)", "Whether the parsed tree is complete."),
        "grammar": ("($self)", "Expose the grammar for inspection."),
        "get_rule": ("($self, name)", "Get a specific typing rule by name."),
        "ast": ("($self)", "Return the current AST as a structured object."),
    }),
    "Term": (None, None, {
        "label": ("($self)", "Constructor label (the nonterminal), or `None` for a hole or leaf."),
        "children": ("($self)", "Child terms of a constructor (empty for a hole or leaf)."),
        "is_var": ("($self)", None),
        "is_leaf": ("($self)", None),
        "is_con": ("($self)", None),
        "is_ground": ("($self)", "No unification variables: a fully determined type."),
    }),
    "TypingRule": (None, None, {
        "premise_count": ("($self)", "Premise count."),
        "pretty": ("($self, indent)", "Pretty-printed rule text."),
        "bindings": ("($self)", "Binding names referenced by this rule."),
        "name": (None, "Rule name."),
    }),
    "Regex": ("(pattern)", "", {
        "matches": ("($self, text)", "Whether `text` is a complete match."),
    }),
    "PrefixStatus": (None, None, {}),
}

# Classes whose table lists only some of their members.
PARTIAL = {"Regex", "PrefixStatus"}


class ClassDocs(unittest.TestCase):
    def test_table_covers_every_class(self):
        self.assertEqual(sorted(SURFACE), sorted(tavrel.__all__))

    def test_class_signatures_and_docs(self):
        for name, (sig, doc, _) in SURFACE.items():
            with self.subTest(name):
                cls = getattr(tavrel, name)
                self.assertEqual(cls.__text_signature__, sig)
                self.assertEqual(cls.__doc__, doc)

    def test_member_signatures_and_docs(self):
        for name, (_, _, members) in SURFACE.items():
            cls = getattr(tavrel, name)
            for member, (sig, doc) in members.items():
                with self.subTest(f"{name}.{member}"):
                    value = getattr(cls, member)
                    self.assertEqual(getattr(value, "__text_signature__", None), sig)
                    self.assertEqual(value.__doc__, doc)

    def test_members_complete_and_in_declaration_order(self):
        for name, (_, _, members) in SURFACE.items():
            if name in PARTIAL:
                continue
            with self.subTest(name):
                declared = [n for n in vars(getattr(tavrel, name)) if not n.startswith("__")]
                self.assertEqual(declared, list(members))


if __name__ == "__main__":
    unittest.main()
