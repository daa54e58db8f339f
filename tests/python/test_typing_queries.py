"""SPG's typing members, and the Term and TypingRule classes.

The readings of type text themselves are tested in test_type_text.
"""

import unittest

import tavrel
from tavrel import SPG

from grammar_fixtures import ARITH, TYPED_LANGUAGE


class Surface(unittest.TestCase):
    def test_term_and_typing_rule_classes(self):
        for cls in (tavrel.Term, tavrel.TypingRule):
            with self.subTest(cls.__name__):
                with self.assertRaises(TypeError):
                    cls()
                with self.assertRaises(TypeError):
                    type("Sub", (cls,), {})
        self.assertEqual([n for n in vars(tavrel.Term) if not n.startswith("__")],
                         ["label", "children", "is_var", "is_leaf", "is_con", "is_ground"])
        self.assertEqual([n for n in vars(tavrel.TypingRule) if not n.startswith("__")],
                         ["premise_count", "pretty", "bindings", "name"])
        for cls in (tavrel.Term, tavrel.TypingRule):
            self.assertIsNot(cls.__repr__, object.__repr__)
        self.assertIsNot(tavrel.Term.__str__, object.__str__)
        self.assertIs(tavrel.TypingRule.__str__, object.__str__)


class TypeText(unittest.TestCase):
    def setUp(self):
        self.g = SPG(TYPED_LANGUAGE)

    def test_refused_type_text(self):
        # The parser's own message, without a prefix or an argument note.
        for text in ["", "(", "?", "Γ(x)", "λ" * 1000]:
            for fn in (self.g.parse_type, self.g.normalize):
                with self.subTest(text=text, fn=fn.__name__):
                    with self.assertRaises(ValueError) as cm:
                        fn(text)
                    self.assertEqual(str(cm.exception), f"type '{text}' has no complete parse")
                    self.assertFalse(getattr(cm.exception, "__notes__", None))

    def test_argument_errors(self):
        g = self.g
        cases = [
            (TypeError, g.parse_type, (None,), "s"),
            (UnicodeEncodeError, g.parse_type, ("\ud800",), "s"),
            (TypeError, g.normalize, (1,), "s"),
            (TypeError, g.unify, ("int", None), "b"),
            (UnicodeEncodeError, g.unify_modulo, ("int", "\udc80"), "b"),
            (TypeError, g.show, ("int",), "t"),
            (TypeError, g.show, (None,), "t"),
            (TypeError, g.show, (g,), "t"),
            (TypeError, g.ir, (None,), "rule"),
        ]
        for exc, fn, args, param in cases:
            with self.subTest(fn=fn.__name__, args=args):
                with self.assertRaises(exc) as cm:
                    fn(*args)
                self.assertEqual(cm.exception.__notes__, [f"while processing '{param}'"])
        with self.assertRaises(TypeError) as cm:
            g.unify("int")
        self.assertFalse(getattr(cm.exception, "__notes__", None))


class GrammarQueries(unittest.TestCase):
    def test_rewrites(self):
        self.assertEqual(SPG(ARITH).rewrites(), [])
        self.assertEqual(SPG(TYPED_LANGUAGE).rewrites(), [])

    def test_completeness(self):
        rule_app = "E(app) ::= Var[v]\n\nΓ ⊢ v : ?t\n--- (app)\n?t\n\n"
        cases = [
            (ARITH, ("syntactic", [])),
            ("", ("syntactic", [])),
            ("E(undefined) ::= 'x'", ("syntactic", [])),
            (rule_app + "Var(var) ::= 'x'\n\n--- (var)\n?a", ("inhabited", [])),
            (rule_app + "Var(var) ::= 'x'[n]\n\nn ∈ Γ\n--- (var)\n?a", ("sound", ["Var"])),
            ("E(app) ::= 'x'[t] | b[s] | B[s] | a[s]\na ::= 'a'\nb ::= 'b'\nB ::= 'B'\n\n"
             "Γ ⊢ t : ?a, Γ ⊢ s : ?a\n--- (app)\n?a", ("sound", ["B", "E[t]", "a", "b"])),
            (TYPED_LANGUAGE, ("sound", ["Arg", "Atom", "Expr"])),
        ]
        for source, want in cases:
            with self.subTest(source=source[:40]):
                self.assertEqual(SPG(source).completeness(), want)

    def test_signature(self):
        cases = [
            (ARITH, [("Expr", 1), ("Expr", 2), ("Term", 0), ("Term", 1)]),
            # arities 0 and 2 give two pairs; equal arities give one; bound
            # terminals are not counted; names sort by bytes, prefixes first
            ("b ::= 'x' | A A\nAB ::= A | B\nA ::= 'a'[t] | 'b' | ε\nB ::= A 'c'[u] A",
             [("A", 0), ("AB", 1), ("B", 2), ("b", 0), ("b", 2)]),
            ("Ω ::= 'o'\nZ ::= Ω Ω Ω", [("Z", 3), ("Ω", 0)]),
            ("A(r) ::=\n\n--- (r)\n?a", []),  # only a rule binding: not listed
            ("", []),
        ]
        for source, want in cases:
            with self.subTest(source=source):
                self.assertEqual(SPG(source).signature(), want)

    def test_ir(self):
        g = SPG(TYPED_LANGUAGE)
        self.assertEqual(g.ir("var"), "var:\n  member name\n  r0 = Γ(name)\n  emit r0\n")
        self.assertEqual(g.ir(rule="lit"), "lit:\n  r0 = ⊤\n  emit r0\n")
        self.assertEqual(g.ir("letstmt"),
                         "letstmt:\n  r0 = t\n  ascribe v : r0\n  r1 = t\n  effect x := r1\n  r2 = t\n  emit r2\n")
        self.assertEqual(g.ir("app"),
                         "app:\n  r0 = ?t\n  ascribe f : r0\n  r1 = ?u\n  ascribe a : r1\n  r2 = ?t\n  emit r2\n")
        for name in ["nope", "Expr", "Stmt", "", "var ", "\x00"]:
            with self.subTest(name=name):
                with self.assertRaises(ValueError) as cm:
                    g.ir(name)
                self.assertEqual(str(cm.exception), f"no rule '{name}'")

    def test_queries_leave_the_grammar_alone(self):
        g = SPG(TYPED_LANGUAGE)
        before = g.source()
        g.completeness(), g.signature(), g.ir("app"), g.rewrites()
        g.normalize("int -> ?a"), g.unify("?a", "int"), g.unify_modulo("?a", "int")
        self.assertEqual(g.source(), before)


if __name__ == "__main__":
    unittest.main()
