"""SPG.build over unusual Python arguments: sequences with item access only,
iteration that builds another grammar, and failures deep inside a record,
each reported with the argument it came from."""

import unittest

from tavrel import SPG


class BuildArguments(unittest.TestCase):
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
