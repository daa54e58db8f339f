"""Fresh synthesizers: one made from a specification text answers exactly as
one made from a grammar loaded on its own, whether the text was loaded just
before (on this thread or another), or another text came in between; and
each answers the same when asked again."""

import random
import unittest

from tavrel import SPG, Synthesizer

from common_fixtures import run_in_thread
from grammar_fixtures import ARITH
from synth_fixtures import DECL_USE, LAMBDA, PARENS

LEFT_ARITH = "F ::= '(' E ')' | /[0-9]+/\nT ::= T '*' F | T '/' F | F\nE ::= E '+' T | E '-' T | T\n"

PROGRAMS = [
    "let k = 1 in (fn x : Int => x k)",
    "let f = fn x : Nat -> Int => (x 2) in (f fn y : Nat => y)",
    "(fn a : Bool => let b = a in b 3)",
]


def inputs(spec, rng):
    """Generated inputs for `spec`: random token sequences for the untyped
    grammars, prefixes (cut between tokens) of typed programs otherwise."""
    if spec in (ARITH, LEFT_ARITH, PARENS):
        tokens = ["1", "23", "+", "*", "-", "(", ")", "x"] if spec != PARENS else ["(", ")", "x"]
        return [" ".join(rng.choice(tokens) for _ in range(rng.randrange(0, 14))) for _ in range(25)]
    if spec == DECL_USE:
        words = ["let", "a", "b", "ab"]
        return [" ".join(rng.choice(words) for _ in range(rng.randrange(0, 5))) for _ in range(15)]
    out = []
    for _ in range(15):
        words = rng.choice(PROGRAMS).split(" ")
        out.append(" ".join(words[: rng.randrange(0, len(words) + 1)]))
    return out


def parsed(s):
    try:
        return s.parse()
    except RuntimeError as e:
        return "error: " + str(e)


def answers(s):
    """What a synthesizer says of its input, asked twice: the tree text (or
    the failure) and the status."""
    return parsed(s), s.status(), parsed(s), s.status()


class FreshSynthesizers(unittest.TestCase):
    def check(self, seed):
        rng = random.Random(seed)
        specs = [ARITH, LEFT_ARITH, PARENS, DECL_USE, LAMBDA]
        grammars = {spec: SPG(spec) for spec in specs}
        for spec in specs:
            for text in inputs(spec, rng):
                want = answers(Synthesizer.from_grammar(grammars[spec], text))
                self.assertEqual(answers(Synthesizer(spec, text)), want, (spec[:20], text))
                self.assertEqual(answers(Synthesizer(spec, text)), want, (spec[:20], text))
                # Another text loaded in between.
                other = specs[(specs.index(spec) + 1) % len(specs)]
                Synthesizer(other, "")
                self.assertEqual(answers(Synthesizer(spec, text)), want, (spec[:20], text))
        return True

    def test_same_answers_however_made(self):
        self.check(1)

    def test_same_answers_on_another_thread(self):
        # The thread starts with nothing kept; the main thread's texts are
        # loaded again there.
        Synthesizer(LAMBDA, "")
        self.assertEqual(run_in_thread(lambda: self.check(2)), {"value": True})

    def test_failed_load_keeps_nothing(self):
        good = Synthesizer(PARENS, "( x )").parse()
        with self.assertRaises(ValueError):
            Synthesizer("E ::= /[/", "x")
        self.assertEqual(Synthesizer(PARENS, "( x )").parse(), good)
        with self.assertRaises(ValueError):
            Synthesizer("E ::= /[/", "x")


if __name__ == "__main__":
    unittest.main()
