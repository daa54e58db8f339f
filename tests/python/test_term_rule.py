"""Term and TypingRule: views of types and rules handed out by SPG and
Synthesizer."""

import unittest

import tavrel
from tavrel import SPG, Synthesizer

from synth_fixtures import LAMBDA

# The literal rule concludes the top type.
TOP = "Lit(lit) ::= /[0-9]+/[n]\n\n--- (lit)\n⊤\n"


class Terms(unittest.TestCase):
    def setUp(self):
        self.g = SPG(LAMBDA)

    def test_top_type(self):
        t = Synthesizer(TOP, "7").root_type()
        self.assertEqual((t.is_var(), t.is_leaf(), t.is_con(), t.is_ground()), (True, False, False, False))
        self.assertIsNone(t.label())
        self.assertEqual(t.children(), [])
        self.assertEqual((str(t), repr(t)), ("?⊤", "Term(?⊤)"))

    def test_leaf(self):
        t = self.g.parse_type("Int")
        self.assertEqual((t.is_var(), t.is_leaf(), t.is_con(), t.is_ground()), (False, True, False, True))
        self.assertIsNone(t.label())
        self.assertEqual(t.children(), [])
        self.assertEqual(repr(t), "Term(Int)")

    def test_constructor(self):
        t = self.g.parse_type("?a -> Int")
        self.assertEqual((t.is_con(), t.is_ground(), t.label()), (True, False, "Ty"))
        a, i = t.children()
        self.assertEqual((a.is_var(), str(a), i.is_leaf(), str(i)), (True, "?a", True, "Int"))
        self.assertIsNot(t.children()[0], a)
        # A variable two levels down still makes the term non-ground.
        self.assertFalse(self.g.parse_type("Int -> (?b -> Int)").is_ground())
        ground = self.g.parse_type("(Int -> Bool) -> Nat")
        self.assertTrue(ground.is_ground())
        self.assertEqual(str(ground), "Ty(Ty(Int, Bool), Nat)")

    def test_root_type_is_a_term(self):
        t = Synthesizer(LAMBDA, "fn x : Int -> Bool => x").root_type()
        self.assertEqual((type(t), t.label(), len(t.children())), (tavrel.Term, "Ty", 2))
        self.assertTrue(all(c.label() == "Ty" for c in t.children()))

    def test_identity_comparison(self):
        a, b = self.g.parse_type("Int -> Int"), self.g.parse_type("Int -> Int")
        self.assertNotEqual(a, b)
        self.assertEqual(a, a)
        self.assertEqual(str(a), str(b))
        self.assertNotEqual(hash(a), hash(b))


class Rules(unittest.TestCase):
    def setUp(self):
        self.s = Synthesizer(LAMBDA)

    def test_axiom(self):
        r = self.s.get_rule("num")
        self.assertEqual((r.name, r.premise_count(), repr(r)), ("num", 0, "TypingRule('num')"))
        self.assertEqual(r.pretty(0), "Int  [num]")
        self.assertEqual(r.pretty(indent=2), "    Int  [num]")
        self.assertEqual(r.bindings(), [])

    def test_premises(self):
        var = self.s.get_rule("var")
        # 'x ∈ Γ' is 8 bytes, 'Γ(x)' 5: the bar is 8 wide.
        self.assertEqual(var.pretty(0), "x ∈ Γ\n" + "─" * 8 + " [var]\nΓ(x)")
        self.assertEqual(var.pretty(1), "  x ∈ Γ\n  " + "─" * 8 + " [var]\n  Γ(x)")
        app = self.s.get_rule("app")
        self.assertEqual(app.premise_count(), 3)
        self.assertEqual(sorted(app.bindings()), ["a", "f"])
        self.assertEqual(
            app.pretty(0).split("\n"),
            ["Γ ⊢ f : ?g", "Γ ⊢ a : ?u", "?g = ?u -> ?r", "─" * 13 + " [app]", "?r"],
        )
        # Setting binders, ascribed names and binding references all count.
        self.assertEqual(sorted(self.s.get_rule("lam").bindings()), ["e", "t", "x"])
        self.assertEqual(sorted(self.s.get_rule("let").bindings()), ["b", "v", "x"])

    def test_pretty_indent_argument(self):
        r = self.s.get_rule("num")
        for bad, exc in ((-1, OverflowError), ("1", TypeError), (None, TypeError)):
            with self.assertRaises(exc) as cm:
                r.pretty(bad)
            self.assertEqual(cm.exception.__notes__, ["while processing 'indent'"])
        with self.assertRaises(TypeError):
            r.pretty()

    def test_rule_is_a_copy(self):
        a, b = self.s.get_rule("app"), self.s.get_rule("app")
        self.assertIsNot(a, b)
        del self.s
        self.assertEqual(a.pretty(0), b.pretty(0))


if __name__ == "__main__":
    unittest.main()
