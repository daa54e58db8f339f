"""Type text in the grammar's own notation, from Python: parse_type, show,
normalize, unify, unify_modulo, rewrites, and rule listings whose types
went through the grammar."""

import unittest

from tavrel import SPG, Synthesizer

from grammar_fixtures import TYPED_LANGUAGE

# A small lambda calculus whose rule types are written in its own notation.
# Expr, the last new name, is the start.
LAMBDA = """Ty* ::= B '->' Ty | B
B ::= 'int' | 'bool' | 'List' B | 'Pair' B B | '(' Ty ')'
Id ::= /[a-z]+/
Atom(var) ::= Id[name]
App(app) ::= Atom[f] Atom[a]
Lam(lam) ::= 'fun' Id[x] ':' Ty[t] '=>' Expr[e]
Expr ::= Lam | App | Atom

Γ[x:t] ⊢ e : ?r
--- (lam)
t -> ?r

Γ ⊢ f : ?a -> ?b, Γ ⊢ a : ?a
--- (app)
?b

name ∈ Γ
--- (var)
Γ(name)

Pair ?a ?b ⇝ ?a -> ?b
"""


def shape(term):
    """A term as nested tuples: ("?", name) for variables, text for leaves."""
    if term.is_var():
        return ("?", str(term)[1:])
    if term.is_leaf():
        return str(term)
    return (term.label(), *[shape(c) for c in term.children()])


class ParseAndShow(unittest.TestCase):
    def setUp(self):
        self.g = SPG(TYPED_LANGUAGE)

    def test_terms(self):
        cases = [
            ("int", "int"),
            (" bool ", "bool"),
            ("?a", ("?", "a")),
            ("int -> ?a", ("Ty", "int", ("?", "a"))),
            ("?a -> ?a", ("Ty", ("?", "a"), ("?", "a"))),
            ("?a->?b", ("Ty", ("?", "a"), ("?", "b"))),
            ("(int -> bool) -> ?r", ("Ty", ("Ty", "int", "bool"), ("?", "r"))),
            ("((?x))", ("?", "x")),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                self.assertEqual(shape(self.g.parse_type(text)), want)

    def test_show_prints_the_grammars_notation(self):
        g = self.g
        self.assertEqual(g.show(g.parse_type("int -> ?a")), "int -> ?a")
        self.assertEqual(g.show(g.parse_type("(?a)")), "?a")
        # No parentheses come back: the arrow alternative is the first of arity 2.
        self.assertEqual(g.show(g.parse_type("(int -> bool) -> int")), "int -> bool -> int")

    def test_failures_carry_the_bare_message(self):
        texts = ["", "  ", "(", "?", "int -> ?", "? a", "Γ(x)", "a\x00b", "λ" * 1000, "(" * 5000]
        for text in texts:
            for fn in (self.g.parse_type, self.g.normalize):
                with self.subTest(text=text[:20], fn=fn.__name__):
                    with self.assertRaises(ValueError) as cm:
                        fn(text)
                    self.assertEqual(str(cm.exception), f"type '{text}' has no complete parse")
                    self.assertFalse(getattr(cm.exception, "__notes__", None))

    def test_ambiguity_between_start_candidates(self):
        g = SPG("A ::= B B\nB ::= 'y'\nC ::= D D\nD ::= 'y'\n")
        with self.assertRaises(ValueError) as cm:
            g.parse_type(" y y ")
        self.assertEqual(str(cm.exception), "type ' y y ' is ambiguous")
        self.assertEqual(shape(g.parse_type("y")), "y")  # equal readings are one

    def test_type_fragment_restricts_the_candidates(self):
        with self.assertRaises(ValueError):
            SPG("Ty* ::= 'int'\nB ::= 'bool'\n").parse_type("bool")
        self.assertEqual(shape(SPG("Ty ::= 'int'\nB ::= 'bool'\n").parse_type("bool")), "bool")

    def test_terminal_overlapping_the_holes(self):
        g = SPG("E ::= /\\?[a-z]+/ | 'x'\n")
        with self.assertRaises(ValueError) as cm:
            g.parse_type("x")
        self.assertEqual(str(cm.exception), "grammar terminal /\\?[a-z][a-z]*/ overlaps the hole syntax '?…'")

    def test_deep_text(self):
        g = SPG(LAMBDA)
        self.assertEqual(shape(g.parse_type("(" * 10_000 + "?a" + ")" * 10_000)), ("?", "a"))
        t = g.parse_type("(int -> " * 3000 + "?z" + ")" * 3000)
        depth = 0
        while t.is_con():
            t = t.children()[1]
            depth += 1
        self.assertEqual((depth, shape(t)), (3000, ("?", "z")))


class Unification(unittest.TestCase):
    def setUp(self):
        self.g = SPG(TYPED_LANGUAGE)
        self.lam = SPG(LAMBDA)

    def test_unify(self):
        g = self.g
        self.assertEqual(g.unify("?a -> int", "bool -> ?b"), {"a": "bool", "b": "int"})
        self.assertEqual(g.unify("int -> bool", "int -> bool"), {})
        self.assertIsNone(g.unify("int", "bool"))
        self.assertIsNone(g.unify("int -> int", "int"))
        self.assertIsNone(g.unify("?x", "?x -> int"))  # occurs check
        # Values are fully resolved through the substitution.
        self.assertEqual(g.unify("?x -> ?y", "(?y -> ?y) -> int"), {"x": "int -> int", "y": "int"})

    def test_a_is_parsed_first(self):
        for fn in (self.g.unify, self.g.unify_modulo):
            with self.subTest(fn.__name__):
                with self.assertRaises(ValueError) as cm:
                    fn("nope", "neither")
                self.assertEqual(str(cm.exception), "type 'nope' has no complete parse")
                with self.assertRaises(ValueError) as cm:
                    fn("int", "neither")
                self.assertEqual(str(cm.exception), "type 'neither' has no complete parse")

    def test_unify_modulo(self):
        g, lam = self.g, self.lam
        for a, b in [("?a -> int", "bool -> ?b"), ("int", "bool"), ("?x", "?x -> int")]:
            with self.subTest(a=a, b=b):
                self.assertEqual(g.unify_modulo(a, b), g.unify(a, b))
        self.assertIsNone(lam.unify("Pair ?a int", "bool -> ?b"))
        self.assertEqual(lam.unify_modulo("Pair ?a int", "bool -> ?b"), {"a": "bool", "b": "int"})
        self.assertIsNone(lam.unify_modulo("Pair ?a int", "bool"))

    def test_normalize(self):
        lam = self.lam
        self.assertEqual(shape(lam.normalize("Pair int (Pair bool ?c)")),
                         ("Ty", "int", ("Ty", "bool", ("?", "c"))))
        self.assertEqual(lam.show(lam.normalize("Pair int bool")), "int -> bool")
        for text in ["int -> (bool -> int)", "?a", "List int"]:
            with self.subTest(text=text):
                self.assertEqual(shape(lam.normalize(text)), shape(lam.parse_type(text)))
        self.assertEqual(shape(self.g.normalize("int -> ?a")), shape(self.g.parse_type("int -> ?a")))

    def test_rewrites(self):
        self.assertEqual(self.lam.rewrites(), [("Pair ?a ?b", "?a -> ?b")])


class RuleTypesInTheGrammarsNotation(unittest.TestCase):
    def test_listing_holds_the_trees(self):
        g = SPG(LAMBDA)
        self.assertEqual(g.ir("app"),
                         "app:\n  r0 = Ty(?a, ?b)\n  ascribe f : r0\n  r1 = ?a\n  ascribe a : r1\n"
                         "  r2 = ?b\n  emit r2\n")
        self.assertEqual(g.ir("lam"),
                         "lam:\n  push_scope\n    r0 = t\n    extend x := r0\n    r1 = ?r\n"
                         "    ascribe e : r1\n  pop_scope\n  r2 = Ty(t, ?r)\n  emit r2\n")

    def test_typed_parses_use_the_trees(self):
        cases = [
            ("fun x : int => x", "typed", ("Ty", "int", "int")),
            ("fun f : int -> bool => fun y : int => f y", "typed",
             ("Ty", ("Ty", "int", "bool"), ("Ty", "int", "bool"))),
            ("fun x : int => y", "dead", None),
        ]
        for text, status, root in cases:
            with self.subTest(text=text):
                s = Synthesizer(LAMBDA, text)
                self.assertEqual(s.status(), status)
                t = s.root_type()
                self.assertEqual(None if t is None else shape(t), root)

    def test_a_lone_inst_goes_through_the_grammar(self):
        ok = SPG("E(r) ::= 'a'[x] | Ty\nTy ::= 'int'\n\n--- (r)\ninst(x)\n")
        self.assertEqual(ok.ir("r"), "r:\n  r0 = inst(x)\n  emit r0\n")
        with self.assertRaises(ValueError) as cm:
            SPG("E(r) ::= 'a'[x] 'b'\n\n--- (r)\ninst(x)\n")
        self.assertEqual(str(cm.exception),
                         "grammar load error: rule 'r': type pattern 'inst(x)' has no complete parse")

    def test_load_checks(self):
        cases = [
            (LAMBDA.replace("t -> ?r", "t => ?r"),
             "grammar load error: rule 'lam': type pattern 't => ?r' has no complete parse"),
            (LAMBDA.replace("⇝ ?a -> ?b", "⇝ ?a -> ?c"),
             "grammar load error: rewrite 'Pair ?a ?b ⇝ ?a -> ?c' invents a variable"),
            (LAMBDA + "\nPair ?a ⇝ ?a\n", "grammar load error: type 'Pair ?a' has no complete parse"),
            # No terminal at all: the sides are read once, and fail.
            ("T ::= ε\n\nT ⇝ T\n", "grammar load error: type 'T' has no complete parse"),
        ]
        for source, want in cases:
            with self.subTest(want=want):
                with self.assertRaises(ValueError) as cm:
                    SPG(source)
                self.assertEqual(str(cm.exception), want)


if __name__ == "__main__":
    unittest.main()
