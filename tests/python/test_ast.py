"""Ast, Node and Child: the structured copy of a parse from Synthesizer.ast()."""

import unittest

import tavrel
from tavrel import Synthesizer

from synth_fixtures import DECL_USE, PARENS


def node_fields(n):
    return (n.nodeid, n.evidence, n.is_complete(), n.text, n.nt_name(), n.start, n.end, n.child_count(), n.rhs,
            [repr(c) for c in n.children])


class ClassSurface(unittest.TestCase):
    def test_not_constructible(self):
        for cls in (tavrel.Ast, tavrel.Node, tavrel.Child):
            with self.assertRaises(TypeError):
                cls()

    def test_read_only(self):
        a = Synthesizer(PARENS, "x").ast()
        node = a.roots[0]
        for obj, attr in ((a, "input"), (node, "text"), (node.children[0], "kind")):
            with self.assertRaises(AttributeError):
                setattr(obj, attr, 1)


class Conversion(unittest.TestCase):
    def test_parens(self):
        a = Synthesizer(PARENS, "(x)").ast()
        self.assertEqual(repr(a), "Ast(roots=1, nodes=2, complete=true)")
        self.assertEqual((a.input, a.node_count(), a.is_complete()), ("(x)", 2, True))
        root = a.roots[0]
        self.assertEqual(repr(root), "Node(id=1, eid=2, complete=true, text='( x )', children=3)")
        self.assertEqual(node_fields(root), (1, 2, True, "( x )", "E", 0, 3, 3, 3,
                                             ["Child::Terminal('(')", "Child::Node(0)", "Child::Terminal(')')"]))
        open_, inner, close = root.children
        self.assertEqual((open_.kind, open_.node, open_.terminal_text(), open_.terminal_complete()),
                         ("terminal", None, "(", True))
        self.assertEqual((inner.kind, inner.terminal_text(), inner.terminal_complete()), ("node", None, None))
        self.assertEqual(node_fields(inner.node), (0, 2, True, "x", "E", 1, 2, 1, 1, ["Child::Terminal('x')"]))
        self.assertEqual(a.type_of(2), "x")

    def test_copies_are_distinct(self):
        a = Synthesizer(PARENS, "(x)").ast()
        r1, r2 = a.roots, a.roots
        self.assertIsNot(r1, r2)
        self.assertIsNot(r1[0], r2[0])
        self.assertEqual(node_fields(r1[0]), node_fields(r2[0]))
        c = r1[0].children[1]
        self.assertIsNot(c.node, c.node)
        self.assertFalse(r1[0] == r2[0])

    def test_outlives_synthesizer(self):
        s = Synthesizer(PARENS, "(x)")
        a = s.ast()
        child = a.roots[0].children[1]
        s.set_input("x")
        del s, a
        self.assertEqual(child.node.text, "x")

    def test_incomplete_prefix(self):
        # The last token is only a prefix of 'cd'.
        a = Synthesizer("S ::= 'ab' 'cd'\n", "ab c").ast()
        self.assertEqual(repr(a), "Ast(roots=1, nodes=1, complete=false)")
        root = a.roots[0]
        self.assertFalse(root.is_complete())
        self.assertEqual(root.text, "ab")
        self.assertEqual([(c.terminal_text(), c.terminal_complete()) for c in root.children],
                         [("ab", True), ("c", False)])

    def test_extensible_node_is_complete(self):
        a = Synthesizer("S ::= 'a' /[a-z]+/\n", "a bc").ast()
        self.assertTrue(a.is_complete())
        self.assertTrue(a.roots[0].is_complete())
        self.assertEqual(a.roots[0].text, "a bc")

    def test_unsettled_node(self):
        # The use rule's type is the context's entry of a name not read
        # yet, so its partial node stays unsettled, with evidence 0.
        grammar = (
            "D(decl) ::= 'let' /[a-z]+/[x]\n"
            "U(use) ::= /[a-z]+/[y] ';' /[a-z]+/[z]\n"
            "S(seq) ::= D[d] U[u]\n\n"
            "--- (decl)\nΓ → Γ[x:'Int'] ⊢ 'Unit'\n\n"
            "--- (use)\nΓ(z)\n\n"
            "Γ ⊢ u : ?t\n--- (seq)\n?t\n"
        )
        a = Synthesizer(grammar, "let x x").ast()
        self.assertFalse(a.is_complete())
        use = a.roots[0].children[1].node
        self.assertEqual((use.nt_name(), use.evidence, use.is_complete(), use.text), ("U", 0, False, "x"))

    def test_node_count_includes_unreached_nodes(self):
        # The A node is made for the first alternative but no root uses it.
        a = Synthesizer("A ::= 'a'\nS ::= A 'b' | 'a' 'c'\n", "a c").ast()
        self.assertEqual(a.node_count(), 2)
        self.assertEqual([c.kind for c in a.roots[0].children], ["terminal", "terminal"])

    def test_type_of(self):
        s = Synthesizer(DECL_USE, "let x x")
        a = s.ast()
        self.assertEqual(a.type_of(0), "?⊤")
        self.assertEqual(a.type_of(1), "∅")
        self.assertEqual(a.type_of(a.roots[0].evidence), "Int")
        self.assertIsNone(a.type_of(10**6))
        self.assertIsNone(a.type_of(2**64 - 1))
        for bad in (-1, 2**64, "1"):
            with self.assertRaises((OverflowError, TypeError)) as cm:
                a.type_of(bad)
            self.assertEqual(cm.exception.__notes__, ["while processing 'evidence'"])
        # Evidence made by later parses of the same synthesizer shows too.
        s.set_input("let x")
        self.assertEqual(a.type_of(a.roots[0].evidence), "Int")


class Deep(unittest.TestCase):
    def test_long_left_recursive_list(self):
        n = 100_000
        a = Synthesizer("L ::= L ',' /[a-z]+/ | /[a-z]+/\n", ",".join(["a"] * n)).ast()
        self.assertTrue(a.is_complete())
        root = next(r for r in a.roots if r.is_complete())
        self.assertEqual(len(root.text), 2 * (2 * n - 1) - 1)
        depth, node = 0, root
        while node.child_count() == 3:
            node = node.children[0].node
            depth += 1
        self.assertEqual(depth, n - 1)
        self.assertEqual(repr(node), f"Node(id={node.nodeid}, eid={node.evidence}, complete=true, text='a', children=1)")
        self.assertTrue(repr(root).endswith("', children=3)"))

    def test_deep_nesting(self):
        depth = 10_000
        a = Synthesizer(PARENS, "(" * depth + "x" + ")" * depth).ast()
        root = a.roots[0]
        self.assertEqual(root.text, " ".join(["("] * depth + ["x"] + [")"] * depth))
        self.assertEqual(root.end, 2 * depth + 1)


if __name__ == "__main__":
    unittest.main()
