"""Production, Symbol and Segment: read-only views of grammar values."""

import unittest

import tavrel
from tavrel import SPG

GRAMMAR = """Expr ::= Expr[x] '+' Term | Term | ε
Term ::= A B | "λ" | /[0-9]+/[n]
A ::= 'a'
B ::= 'b'
"""


class Surface(unittest.TestCase):
    def test_not_constructible(self):
        for cls in (tavrel.Production, tavrel.Symbol, tavrel.Segment):
            with self.subTest(cls.__name__):
                with self.assertRaises(TypeError):
                    cls()


class Views(unittest.TestCase):
    def setUp(self):
        self.g = SPG(GRAMMAR)

    def test_symbols(self):
        x, plus, term = self.g.productions("Expr")[0].rhs
        n = self.g.productions("Term")[2].rhs[0]
        cases = [
            # symbol, kind, name, binding, repr
            (x, "nonterminal", "Expr", "x", "nonterminal[x]Expr"),
            (term, "nonterminal", "Term", None, "nonterminalTerm"),
            (plus, "terminal", "\\+", None, "terminal\\+"),
            (n, "terminal", "[0-9][0-9]*", "n", "terminal[n][0-9][0-9]*"),
        ]
        for sym, kind, name, binding, rep in cases:
            with self.subTest(rep):
                self.assertEqual((sym.kind, sym.name, sym.binding, repr(sym), str(sym)),
                                 (kind, name, binding, rep, rep))
                self.assertIs(sym.is_terminal(), kind == "terminal")
                self.assertIs(sym.has_binding(), binding is not None)

    def test_productions(self):
        expr = self.g.productions("Expr")
        self.assertEqual([repr(p) for p in expr],
                         ["Production(nonterminal[x]Expr terminal\\+ nonterminalTerm)", "Production(nonterminalTerm)",
                          "Production()"])
        self.assertEqual([p.len for p in expr], [3, 1, 0])
        self.assertEqual(expr[2].rhs, [])
        self.assertEqual(repr(self.g.productions("Term")[0]), "Production(nonterminalA nonterminalB)")
        self.assertEqual(repr(self.g.productions("Term")[1]), "Production(terminalλ)")

    def test_rhs_reads_are_fresh(self):
        p = self.g.productions("Term")[0]
        first, second = p.rhs, p.rhs
        self.assertIsNot(first, second)
        self.assertFalse(p.rhs == p.rhs)  # identity comparison of distinct Symbol objects
        self.assertIsNot(first[0], second[0])
        first.clear()
        self.assertEqual(p.len, 2)

    def test_views_outlive_the_grammar(self):
        p = SPG("S ::= X[y] 'z'").productions("S")[0]
        segs = SPG("S ::= 'z'").tokenize("z z")
        self.assertEqual(repr(p), "Production(nonterminal[y]X terminalz)")
        self.assertEqual([repr(s) for s in segs], ["Segment('z' @ 0)", "Segment('z' @ 1)"])

    def test_segments(self):
        segs = self.g.tokenize("λ a\tif + 'q'")
        cases = [
            # text, start, end, index, len, repr
            ("λ", 0, 2, 0, 2, "Segment('λ' @ 0)"),
            ("a", 3, 4, 1, 1, "Segment('a' @ 1)"),
            ("if", 5, 7, 2, 2, "Segment('if' @ 2)"),
            ("+", 8, 9, 3, 1, "Segment('+' @ 3)"),
            ("'q'", 10, 13, 4, 3, "Segment(''q'' @ 4)"),  # no escaping
        ]
        self.assertEqual(len(segs), len(cases))
        for seg, (text, start, end, index, length, rep) in zip(segs, cases):
            with self.subTest(rep):
                self.assertEqual((seg.text, seg.start, seg.end, seg.index, seg.len, repr(seg), str(seg)),
                                 (text, start, end, index, length, rep, rep))

    def test_read_only(self):
        sym = self.g.productions("Term")[0].rhs[0]
        seg = self.g.tokenize("a")[0]
        for obj, attr in ((sym, "kind"), (sym, "binding"), (seg, "text"), (seg, "len"),
                          (self.g.productions("A")[0], "rhs")):
            with self.subTest(attr):
                with self.assertRaises(AttributeError):
                    setattr(obj, attr, None)
        with self.assertRaises(AttributeError):
            sym.foo = 1


if __name__ == "__main__":
    unittest.main()
