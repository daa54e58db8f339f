"""Regex values whose tree is far larger than their memory: derivatives of a
nested star share their subtrees, so matching stays cheap while the text
form cannot be built. And the calls that once ran out of memory on such
values, or on long patterns, now answer or refuse within a bounded
address space."""

import json
import os
import re
import subprocess
import sys
import unittest

from tavrel import Regex

# The form of the refusal to print, with the limit in bytes.
TOO_LONG = re.compile(r"pattern text too large: (\d+) bytes, more than 134217728")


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

    def test_text_too_large_to_build_is_refused(self):
        for show in (Regex.to_pattern, str, repr):
            with self.subTest(show=show):
                with self.assertRaisesRegex(ValueError, TOO_LONG):
                    show(self.d)
        self.assertEqual(self.d.prefix_match("a").kind, "extensible")


BOUNDED_CHILD = r"""
import json, resource, sys
limit, part = int(sys.argv[1]), sys.argv[2]
if limit:
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
from tavrel import Regex

def attempt(f):
    try:
        return ["ok", f()]
    except (ValueError, MemoryError) as e:
        return [type(e).__name__, str(e)]

def printing(out):
    nested = Regex(r'((((\S|\D|\b){10}){12,20}){12,20}){10}')
    for text in ("3", "3>", "3>x"):
        d = nested.derivative(text)
        out["print " + text] = [attempt(lambda: len(show(d))) for show in (Regex.to_pattern, str, repr)]
    out["repr status"] = attempt(lambda: len(repr(nested.prefix_match("3>\u219d10"))))

def deriving(out):
    for n in (500000, 967296):
        r = Regex("a{0,%d}" % n)
        for name, call in (("derivative ' '", lambda: r.derivative(" ")), ("deriv ' '", lambda: r.deriv(" ")),
                           ("derivative 'a'", lambda: r.derivative("a"))):
            out["%s %d" % (name, n)] = attempt(lambda: [call().is_empty(), call().is_nullable()])
        out["prefix %d" % n] = attempt(lambda: r.prefix_match(" ").kind)

def reading(out):
    n = 24_000_000
    for name, unit in (("literal", "a"), ("groups", "(a)"), ("plain groups", "(?:a)"), ("stars", "a*"),
                       ("classes", "\\w"), ("anchors", "^"), ("in a group", None)):
        text = "(" + "a" * (n - 2) + ")" if unit is None else unit * (n // len(unit))
        out["read " + name] = attempt(lambda: Regex(text) and None)

out = {}
{"print": printing, "derive": deriving, "read": reading}[part](out)
print(json.dumps(out))
"""


class BoundedCalls(unittest.TestCase):
    """Each of these once ran for seconds and took gigabytes before it
    answered, refused or ran out of memory; now each answers or refuses in
    a child whose address space is capped at 768 MiB."""

    @classmethod
    def setUpClass(cls):
        # The address sanitizer maps far more address space than it uses.
        limit = 0 if "asan" in os.environ.get("LD_PRELOAD", "") else 768 << 20
        cls.out = {}
        for part in ("print", "derive", "read"):
            done = subprocess.run([sys.executable, "-c", BOUNDED_CHILD, str(limit), part], capture_output=True,
                                  text=True, env=os.environ, timeout=600)
            if done.returncode != 0:
                raise AssertionError(done.stderr)
            cls.out.update(json.loads(done.stdout))

    def test_printing_is_refused_with_the_text_size(self):
        sizes = []
        for text in ("3", "3>", "3>x"):
            shown = self.out["print " + text]
            for kind, message in shown:
                self.assertEqual(kind, "ValueError", message)
                self.assertRegex(message, TOO_LONG)
            # to_pattern and str spell the same text; repr wraps it.
            self.assertEqual(shown[0], shown[1])
            self.assertEqual(shown[0], shown[2])
            sizes.append(int(TOO_LONG.search(shown[0][1]).group(1)))
        self.assertEqual(sizes, sorted(sizes))
        kind, message = self.out["repr status"]
        self.assertEqual(kind, "ValueError")
        self.assertRegex(message, TOO_LONG)

    def test_derivatives_that_match_nothing_are_built(self):
        for n in (500000, 967296):
            for name in ("derivative ' '", "deriv ' '"):
                self.assertEqual(self.out["%s %d" % (name, n)], ["ok", [True, False]], (name, n))
            # 'a' is taken: the rest still holds the empty text.
            self.assertEqual(self.out["derivative 'a' %d" % n], ["ok", [False, True]], n)
            self.assertEqual(self.out["prefix %d" % n], ["ok", "no_match"], n)

    def test_long_patterns_are_refused_as_too_large(self):
        reads = {k: v for k, v in self.out.items() if k.startswith("read ")}
        self.assertEqual(len(reads), 7)
        for name, (kind, message) in reads.items():
            self.assertEqual(kind, "ValueError", (name, message))
            self.assertRegex(message, r"^invalid regex: pattern too large: its (expression|automaton) would exceed",
                             name)


if __name__ == "__main__":
    unittest.main()
