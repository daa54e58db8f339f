"""Times Synthesizer.feed and Synthesizer.mask through the Python module.

Every parse re-reads the whole input, so one feed grows with the input
length, and a mask costs one trial parse per candidate. Inputs of 10, 100
and 1,000 tokens over an untyped expression grammar and the typed
let/lambda language of examples/let_lang.tav; masks over 1,000 candidates.
"ids moved" is how far the root's evidence id of a later parse moved
because of the masks before it (beyond what a re-parse alone moves it):
a mask leaves nothing behind, so it should read 0.
Run: PYTHONPATH=build/release/python python3.13 bench/synth_bench.py
"""
import os
import time

import tavrel

from timing import best

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
with open(os.path.join(ROOT, "examples", "let_lang.tav"), encoding="utf-8") as f:
    LET_LANG = f.read()

EXPR = """Term ::= '(' Expr ')' | /[0-9]+/ | /[a-z]+/
Expr ::= Expr '+' Term | Expr '*' Term | Term
"""


def expr_tokens(n):
    """n tokens of a sum that still wants a term: '1 + x * 1 + ... *' (n even)."""
    terms, ops = ["1", "x"], ["+", "*"]
    return [terms[(i // 2) % 2] if i % 2 == 0 else ops[(i // 2) % 2] for i in range(n)]


def let_tokens(n):
    """n tokens of nested lets whose body is still open: 'let va = 1 in let vb = va in ...'."""
    out, i = [], 0
    while len(out) + 5 <= n:
        name = "v" + chr(97 + i % 26)
        prev = "v" + chr(97 + (i - 1) % 26) if i else "1"
        out += ["let", name, "=", prev, "in"]
        i += 1
    while len(out) < n:
        out.append("(")
    return out


def candidates(kind, count=1000):
    pool = {
        "expr": [" 1", " x", " (", " )", " +", " *", " 42", " foo", " ?", " ("],
        "let": [" va", " 1", " (", " fn", " let", " zz", " )", " in", " =", " vb"],
    }[kind]
    return [pool[i % len(pool)] for i in range(count)]


def ids_moved_by_mask(s, cands):
    """How far masks moved the root evidence id of the next parse, beyond
    the move of a parse with no mask before it."""
    def root_id():
        roots = s.ast().roots
        return roots[0].evidence if roots else 0

    a = root_id()
    b = root_id()
    for _ in range(3):
        s.mask(cands)
    c = root_id()
    return (c - b) - (b - a)


def main():
    for kind, grammar, tokens_of in (("expr", EXPR, expr_tokens), ("let", LET_LANG, let_tokens)):
        print(f"{kind} grammar")
        for n in (10, 100, 1000):
            tokens = tokens_of(n)
            text = " ".join(tokens[:-1])
            s = tavrel.Synthesizer(grammar, text)
            status = s.status()
            last = " " + tokens[-1]

            def feed_once():
                s.set_input(text)
                s.feed(last)

            t_feed = best(feed_once) - best(lambda: s.set_input(text))
            s.set_input(text)
            cands = candidates(kind)
            t_mask = best(lambda: s.mask(cands), repeat=1)
            accepted = sum(s.mask(cands[:10]))
            moved = ids_moved_by_mask(s, cands) if n <= 100 else "-"
            print(
                f"  {n:5d} tokens ({status:5}): feed {t_feed * 1e3:8.2f} ms, "
                f"mask of {len(cands)} {t_mask * 1e3:9.1f} ms ({t_mask / len(cands) * 1e6:8.1f} us/candidate, "
                f"{accepted}/10 of the pool accepted), ids moved {moved}"
            )
        # Building an input token by token: every feed re-parses everything.
        s = tavrel.Synthesizer(grammar)
        tokens = tokens_of(100)
        t = time.perf_counter()
        for i, tok in enumerate(tokens):
            s.feed(tok if i == 0 else " " + tok)
        t = time.perf_counter() - t
        print(f"  feeding 100 tokens one by one: {t * 1e3:.1f} ms ({s.status()})")


if __name__ == "__main__":
    main()
