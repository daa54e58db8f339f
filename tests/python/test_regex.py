"""The Python classes Regex and PrefixStatus."""

import unittest

from tavrel import PrefixStatus, Regex


class Construction(unittest.TestCase):
    def test_invalid_pattern(self):
        for pattern in ("(", "a{2,1}", "[z-a]", "*"):
            with self.subTest(pattern=pattern):
                with self.assertRaises(ValueError) as cm:
                    Regex(pattern)
                self.assertTrue(str(cm.exception).startswith("invalid regex: "), str(cm.exception))
                self.assertFalse(getattr(cm.exception, "__notes__", None))

    def test_printing(self):
        for pattern in ("a*", "ab", r"\+", "λ+"):
            r = Regex(pattern)
            self.assertEqual(str(r), r.to_pattern())
            self.assertEqual(repr(r), f"Regex({r.to_pattern()})")
        self.assertEqual(Regex(r"\+").to_pattern(), r"\+")
        self.assertEqual(repr(Regex(r"\+")), r"Regex(\+)")
        # The printed pattern reads back to an equivalent expression.
        for pattern in ("a*b", "[a-c]+x?", "(ab|cd)*", "λ|μ"):
            r = Regex(pattern)
            again = Regex(r.to_pattern())
            for text in ("", "ab", "abab", "cdab", "b", "aab", "cx", "λ", "μ", "x"):
                self.assertEqual(r.matches(text), again.matches(text), (pattern, text))

    def test_identity(self):
        a, b = Regex("a"), Regex("a")
        self.assertNotEqual(a, b)
        self.assertIsNot(a.derivative(""), a)


class Matching(unittest.TestCase):
    def test_star(self):
        r = Regex("a*")
        self.assertTrue(r.matches("aaa"))
        self.assertTrue(r.matches(""))
        self.assertFalse(r.matches("aab"))
        self.assertEqual(r.match_len("aab"), 2)
        self.assertEqual(r.match_len("b"), 0)
        self.assertEqual(r.match_len(""), 0)

    def test_no_prefix_matches(self):
        r = Regex("a")
        self.assertIsNone(r.match_len("b"))
        self.assertIsNone(r.match_len(""))
        self.assertEqual(r.match_len("aa"), 1)

    def test_lengths_count_scalar_values(self):
        self.assertEqual(Regex("λ+").match_len("λλ"), 2)
        self.assertEqual(Regex("😀+").match_len("😀😀x"), 2)
        self.assertTrue(Regex(".").matches("😀"))
        self.assertFalse(Regex(".").matches("e\u0301"))

    def test_nullable_and_empty(self):
        self.assertTrue(Regex("a*").is_nullable())
        self.assertFalse(Regex("a").is_nullable())
        self.assertFalse(Regex("a").is_empty())
        self.assertTrue(Regex("a").deriv("b").is_empty())
        self.assertTrue(Regex("a").deriv("a").is_nullable())


class Derivatives(unittest.TestCase):
    def test_deriv_argument(self):
        r = Regex("λa")
        for text, message in (("", "character must be a non-empty string"),
                              ("ab", "character must be a single Unicode character"),
                              ("e\u0301", "character must be a single Unicode character")):
            with self.subTest(text=text):
                with self.assertRaises(ValueError) as cm:
                    r.deriv(text)
                self.assertEqual(str(cm.exception), message)
                self.assertFalse(getattr(cm.exception, "__notes__", None))
        self.assertTrue(r.deriv("λ").matches("a"))
        self.assertTrue(Regex("😀").deriv("😀").is_nullable())

    def test_derivative(self):
        r = Regex("abc")
        before = r.to_pattern()
        self.assertEqual(r.derivative("").to_pattern(), before)
        self.assertTrue(r.derivative("ab").matches("c"))
        self.assertTrue(r.derivative("ab").derivative("c").is_nullable())
        self.assertTrue(r.derivative("x").is_empty())
        r.deriv("a")
        r.prefix_match("ab")
        self.assertEqual(r.to_pattern(), before)  # never changed by a call

    def test_deriv_agrees_with_derivative(self):
        r = Regex("(ab|a)*c")
        for text in ("", "a", "ab", "aba", "abc", "x"):
            step = r
            for ch in text:
                step = step.deriv(ch)
            whole = r.derivative(text)
            for rest in ("", "c", "bc", "abc"):
                self.assertEqual(step.matches(rest), whole.matches(rest), (text, rest))
                self.assertEqual(whole.matches(rest), r.matches(text + rest), (text, rest))


class Prefixes(unittest.TestCase):
    def check(self, status, kind, rest):
        self.assertIsInstance(status, PrefixStatus)
        self.assertEqual(status.kind, kind)
        self.assertEqual(status.is_complete(), kind in ("complete", "extensible"))
        self.assertEqual(status.is_prefix(), kind == "prefix")
        self.assertEqual(status.is_extensible(), kind == "extensible")
        self.assertEqual(status.is_no_match(), kind == "no_match")
        if rest is None:
            self.assertIsNone(status.regex)
            self.assertEqual(repr(status), f"PrefixStatus.{kind}")
        else:
            self.assertIsInstance(status.regex, Regex)
            self.assertEqual(repr(status), f"PrefixStatus.{kind}({status.regex.to_pattern()})")
            if rest is not ...:
                self.assertEqual(status.regex.to_pattern(), rest)

    def test_kinds(self):
        self.check(Regex("a*").prefix_match("a"), "extensible", ...)
        self.check(Regex("a").prefix_match("a"), "complete", None)
        self.check(Regex("a").prefix_match("b"), "no_match", None)
        self.check(Regex("a").prefix_match("ab"), "no_match", None)
        self.check(Regex("ab").prefix_match("a"), "prefix", "b")
        self.check(Regex("ab").prefix_match(""), "prefix", ...)
        self.assertEqual(repr(Regex("a").prefix_match("a")), "PrefixStatus.complete")
        self.assertEqual(repr(Regex("a").prefix_match("b")), "PrefixStatus.no_match")
        self.assertEqual(repr(Regex("ab").prefix_match("a")), "PrefixStatus.prefix(b)")

    def test_rest_is_the_remaining_language(self):
        status = Regex("a*b").prefix_match("aa")
        rest = status.regex
        self.assertTrue(rest.matches("ab"))
        self.assertFalse(rest.matches("a"))
        self.assertIsNot(status.regex, rest)  # every read is a new object
        self.assertEqual(status.regex.to_pattern(), rest.to_pattern())


class LargeInputs(unittest.TestCase):
    def test_long_literal(self):
        n = 200_000
        r = Regex("a" * n)
        self.assertTrue(r.matches("a" * n))
        self.assertFalse(r.matches("a" * (n - 1)))
        self.assertEqual(r.match_len("a" * n + "b"), n)
        self.assertEqual(r.prefix_match("a" * (n - 1)).kind, "prefix")
        self.assertEqual(len(r.to_pattern()), n)

    def test_long_text(self):
        text = "ab" * 500_000
        self.assertTrue(Regex("(ab)*").matches(text))
        self.assertEqual(Regex("[ab]*").match_len(text + "c"), len(text))
        self.assertEqual(Regex(".*").prefix_match(text).kind, "extensible")


class Bounds(unittest.TestCase):
    def test_pattern_whose_automaton_is_too_large(self):
        with self.assertRaises(ValueError) as cm:
            Regex("a{3000000}")
        self.assertEqual(str(cm.exception), "invalid regex: pattern too large: its automaton would exceed 4194304 nodes")

    def test_hostile_patterns_answer(self):
        cases = [
            (r"(((((\w){12,20}){3,5}){10})){3,5}", "5303", False, "prefix"),
            (r"(((\p{L}){12,20}){12,20}){12,20}|((\D)*){3,5}", "_", True, "extensible"),
            (r"((((((?u:\w)){0,2})*){10}){10})+", "ab_9", True, "extensible"),
            (r"\w{10000}", "abc", False, "prefix"),
        ]
        for pattern, text, whole, kind in cases:
            with self.subTest(pattern=pattern):
                r = Regex(pattern)
                self.assertEqual(r.matches(text), whole)
                self.assertEqual(r.prefix_match(text).kind, kind)

    def test_derivatives_that_would_grow_without_bound_are_refused(self):
        r = Regex("a{0,429496}")
        for call in (lambda: r.derivative("a" * 16), lambda: r.prefix_match("a" * 16)):
            with self.assertRaises(ValueError) as cm:
                call()
            self.assertTrue(str(cm.exception).startswith("derivative too large: "), str(cm.exception))
        self.assertTrue(r.matches("a" * 16))


if __name__ == "__main__":
    unittest.main()
