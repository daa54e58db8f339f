"""Synthesizer.mask over generated typed grammars, against try_feed.

The grammars are the typing oracle's (lookups, settings that extend the
context with a token's text, effects keyed by a token's text, helper
nonterminals whose leaves are raw text, keywords that are also names),
each with a context of names that begin one another. Every prefix is
masked over a vocabulary of those names, their prefixes and extensions,
with and without a leading space and glued after an open parenthesis, so
that many candidates end in a name that only its lookups tell from
another; each answer must be the one try_feed gives."""

import random
import unittest

import tavrel

import typing_oracle as oracle

SEED = "mask-generated"
GRAMMARS = 160
PREFIXES_PER_GRAMMAR = 4

NAMES = ("a", "ab", "abc", "b", "ba", "f", "fn", "x", "xa", "let", "le", "true", "tr", "q")


def vocabulary(rng):
    words = list(NAMES) + list(oracle.NUMBERS) + ["(", ")", "=", ";", ".", "@", ":", ",", "Int", "->"]
    out = []
    for w in words:
        out += [w, " " + w, "( " + w, " (" + w]
    for _ in range(20):
        out.append(" " + rng.choice(words) + " " + rng.choice(words))
    out += ["", " ", "ab ab", " x x"]
    return out


# Pinned: last tokens that the rules read otherwise than by lookups, and
# names that only lookups tell apart.
PINNED = [
    # A raw leaf: 'ab' and 'cd' scan alike, and only the leaf tells them apart.
    (r"""
Key ::= /ab|cd/
Use(use) ::= 'use' Key[k]
E ::= Use

Γ ⊢ k : 'ab'
----------- (use)
'Int'
""", [], "use", [" ab", " cd", " a", " c", "ab"]),
    # Names of one type, of two, prefixes of names, and names the input binds.
    (oracle.TY_FRAGMENT + r"""
Var(var) ::= /[a-z]+/[x]
Lam(lam) ::= 'fn' /[a-z]+/[x] ':' Ty[t] '.' E[e]
App(app) ::= '(' E[f] E[a] ')'
E ::= Var | Lam | App

x ∈ Γ
----------- (var)
Γ(x)

Γ[x:t] ⊢ e : ?r
----------- (lam)
t -> ?r

Γ ⊢ f : ?g, Γ ⊢ a : ?u, ?g = ?u -> ?r
----------- (app)
?r
""", [("a", "Int"), ("b", "Int"), ("ab", "Bool"), ("abc", "Int -> Bool"), ("f", "Int -> Int")],
     "fn y : Bool . ( f", [" a", " b", " ab", " abc", " y", " f", " z", "a", "c", " ( a", " ( f", " ( y"]),
]


def try_feed_ok(s, candidate):
    try:
        s.try_feed(candidate)
        return True
    except RuntimeError:
        return False


class MaskOverGeneratedGrammars(unittest.TestCase):
    def test_pinned(self):
        for text, ctx, prefix, vocab in PINNED:
            s = tavrel.Synthesizer(text, prefix)
            for name, ty in ctx:
                s.add_to_ctx(name, ty)
            s.status()
            mask = s.mask(vocab)
            for c, m in zip(vocab, mask):
                with self.subTest(prefix=prefix, candidate=c):
                    self.assertEqual(m, try_feed_ok(s, c))

    def test_mask_answers_as_try_feed(self):
        checked = 0
        for i in range(GRAMMARS):
            rng = random.Random(f"{SEED}/{i}")
            text, ctx = oracle.make_grammar(rng)
            try:
                s = tavrel.Synthesizer(text)
                g = oracle.read_grammar(text)
            except ValueError:
                continue
            names = list(ctx) + [(n, rng.choice(("?p", "Int", "Bool", "?p -> Int")) if "Ty" in text else "?p")
                                 for n in rng.sample(NAMES, 4)]
            for name, ty in names:
                try:
                    s.add_to_ctx(name, ty)
                except ValueError:
                    continue
            vocab = vocabulary(rng)
            inputs = oracle.make_inputs(g, rng, PREFIXES_PER_GRAMMAR * 2)
            for full in inputs[:PREFIXES_PER_GRAMMAR]:
                words = full.split(" ")
                prefix = " ".join(words[:rng.randint(0, len(words))])
                s.set_input(prefix)
                s.status()
                mask = s.mask(vocab)
                for c, m in zip(vocab, mask):
                    with self.subTest(grammar=i, prefix=prefix, candidate=c):
                        self.assertEqual(m, try_feed_ok(s, c), text)
                self.assertEqual(s.input(), prefix)
                checked += 1
        self.assertGreater(checked, GRAMMARS)


if __name__ == "__main__":
    unittest.main()
