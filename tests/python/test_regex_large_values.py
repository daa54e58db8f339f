"""Regex values whose tree is far larger than their memory: derivatives of a
nested star share their subtrees, so matching stays cheap while the text
form cannot be built."""

import unittest

from tavrel import Regex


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


if __name__ == "__main__":
    unittest.main()
