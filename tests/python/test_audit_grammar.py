"""Hostile inputs for Regex and SPG: never a crash, never a runaway."""

import unittest

from tavrel import SPG, Regex


class SharedDerivatives(unittest.TestCase):
    # Unsimplified derivatives of a nested star share their subtrees: the
    # value stays small in memory while its tree, and its pattern text,
    # doubles with every character taken.
    def setUp(self):
        self.d = Regex("(a*)*").derivative("a" * 64)

    def test_matching_answers_on_the_shared_value(self):
        self.assertTrue(self.d.is_nullable())
        self.assertTrue(self.d.matches("aaa"))
        self.assertFalse(self.d.matches("ab"))
        self.assertEqual(self.d.match_len("aab"), 2)
        self.assertEqual(self.d.match_len("b"), 0)
        self.assertEqual(self.d.prefix_match("aa").kind, "extensible")
        self.assertEqual(self.d.derivative("b").match_len("a"), None)

    def test_text_too_large_to_build_is_a_memory_error(self):
        for show in (Regex.to_pattern, str, repr):
            with self.subTest(show=show):
                with self.assertRaises(MemoryError):
                    show(self.d)
        self.assertEqual(self.d.prefix_match("a").kind, "extensible")


class HostileBuildArguments(unittest.TestCase):
    def notes(self, cm):
        return getattr(cm.exception, "__notes__", None)

    def test_item_access_sequences(self):
        class Items:  # item access only, no __iter__ or __len__
            def __getitem__(self, i):
                if i < 2:
                    return ("A", None, [[("lit", str(i), None)]])
                raise IndexError(i)

        self.assertEqual(SPG.build(Items()).source(), "// --- Productions ---\nA ::= '0' | '1'\n\n")

        class Broken:
            def __getitem__(self, i):
                raise KeyError("boom")

        with self.assertRaises(KeyError) as cm:
            SPG.build([("A", None, Broken())])
        self.assertEqual(self.notes(cm), ["while processing 'productions'"])

    def test_reentrant_iteration_builds_inside_a_build(self):
        inner = []

        class Again(list):
            def __iter__(self):
                inner.append(SPG.build([("B", None, [[("nt", "A", None)]])]).source())
                return super().__iter__()

        g = SPG.build(Again([("A", None, Again([[("lit", "a", None)]]))]))
        self.assertEqual(g.nonterminals(), ["A"])
        self.assertEqual(len(inner), 2)

    def test_surrogate_deep_inside_a_record(self):
        with self.assertRaises(UnicodeEncodeError) as cm:
            SPG.build([("A", None, [[("lit", "a", None), ("nt", "B", "\ud800")]])])
        self.assertEqual(self.notes(cm), ["while processing 'productions'"])
        with self.assertRaises(UnicodeEncodeError) as cm:
            SPG.build([("A", None, [])], rewrites=[("x", "\udfff")])
        self.assertEqual(self.notes(cm), ["while processing 'rewrites'"])


if __name__ == "__main__":
    unittest.main()
