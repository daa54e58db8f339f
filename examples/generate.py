"""Constrained generation over the typed language in expr_lang.tav.

A stand-in "model" proposes tokens; at every step Synthesizer.mask keeps only
the candidates that can still extend the program to a well-typed one, and the
model picks among those. The model is a seeded random scorer, so the run is
the same every time; a real language model would take its place.

Things worth noticing:
- mask appends each candidate to the input with no separator, so every
  vocabulary entry carries its own leading space;
- mask looks one token ahead: a token can be allowed and still lead only to
  dead ends (a comparison, of type Bool, opened where an Int is needed), so
  a step can reach a place where nothing fits; the loop then takes the
  token back and bans it there;
- the program's type is constrained too: `Main` demands Int, so a Bool
  expression is never a finished program.
"""

import os
import random
import sys

from tavrel import Synthesizer

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "expr_lang.tav"), encoding="utf-8") as f:
    SOURCE = f.read()

VOCAB = [" 1", " 2", " 7", " n", " b", " x", " y", " true", " false", " (", " )", " +", " <",
         " if", " then", " else", " let", " =", " ;"]
# Tokens that open structure: the model likes them early and avoids them later.
OPENERS = {" (", " if", " let"}
MAX_TOKENS = 20


class StandInModel:
    """Scores candidates with seeded noise; prefers to close things as it goes."""

    def __init__(self, seed):
        self.rng = random.Random(seed)

    def pick(self, allowed, length):
        def score(tok):
            s = self.rng.random()
            if tok in OPENERS:
                s += 0.3 if length < 4 else -1.0
            return s
        return max(allowed, key=score)

    def wants_to_stop(self, length):
        return length >= 8 and self.rng.random() < 0.5


def generate(seed, context):
    s = Synthesizer(SOURCE)
    for name, ty in context.items():
        s.add_to_ctx(name, ty)
    s.status()  # copies the context in: mask only sees it after a parsing call
    model = StandInModel(seed)
    tokens = []
    banned = {}  # input text -> tokens found to lead nowhere from there
    while len(tokens) < MAX_TOKENS:
        here = s.input()
        if s.status() == "typed" and model.wants_to_stop(len(tokens)):
            break
        candidates = [t for t in VOCAB if t not in banned.get(here, set())]
        allowed = [t for t, ok in zip(candidates, s.mask(candidates)) if ok]
        if not allowed and s.status() == "typed":
            break  # complete, and nothing may follow
        if not allowed and not tokens:
            raise SystemExit("no token can start a program")
        if not allowed:
            # Dead end: take the last token back and never offer it here again.
            last = tokens.pop()
            s.set_input(here[: len(here) - len(last)])
            banned.setdefault(s.input(), set()).add(last)
            print(f"  back   {last!r} leads nowhere after: {s.input()}")
            continue
        tok = model.pick(allowed, len(tokens))
        s.feed(tok)
        tokens.append(tok)
        ty = s.root_type()
        print(f"  {s.status():5}  type {str(ty) if ty else '-':4}  {len(allowed):2} allowed  {s.input()}")
    return s


SEEDS = [int(a) for a in sys.argv[1:]] or (7, 9, 12)
context = {"n": "Int", "b": "Bool"}
print("context:", context)
for seed in SEEDS:
    print(f"seed {seed}:")
    s = generate(seed, context)
    print(f"  => {s.input().strip()!r}: {s.status()}, type {s.root_type()}")
