"""Times Synthesizer.feed and Synthesizer.mask through the Python module.

Every parse re-reads the whole input, so one feed grows with the input
length, and a mask costs one trial parse per candidate. Inputs of 10, 100
and 1,000 tokens over an untyped expression grammar and the typed
let/lambda language of examples/let_lang.tav; masks over 1,000 candidates.
Then mask throughput on a JSON grammar (candidates per second after 100 and
1,000 tokens, with 1,000 and 10,000 candidates), and a generation loop:
JSON tokens fed one at a time, with a mask of 1,000 candidates after each.
"ids moved" is how far the root's evidence id of a later parse moved
because of the masks before it (beyond what a re-parse alone moves it):
a mask leaves nothing behind, so it should read 0.
Run: PYTHONPATH=build/release/python python3.13 bench/synth_bench.py
"""
import os
import random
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


JSON = """Member ::= /"[^"]*"/ ':' Value
Members ::= Members ',' Member | Member
Elements ::= Elements ',' Value | Value
Object ::= '{' '}' | '{' Members '}'
Array ::= '[' ']' | '[' Elements ']'
Value ::= Object | Array | /"[^"]*"/ | /-?[0-9]+(\\.[0-9]+)?/ | 'true' | 'false' | 'null'
Json ::= Value
"""


def json_tokens(n, seed=7):
    """The tokens of one JSON value of at least n tokens (nested objects and arrays)."""
    rng = random.Random(seed)
    out = []

    def value(depth, budget):
        r = rng.random()
        if depth > 12 or budget < 4 or r < 0.3:
            out.append(rng.choice(['"v%d"' % rng.randrange(1000), str(rng.randrange(-99, 999)), "true", "null"]))
            return
        if r < 0.65:
            out.append("[")
            for i in range(rng.randrange(1, 6)):
                if i:
                    out.append(",")
                value(depth + 1, budget // 3)
            out.append("]")
        else:
            out.append("{")
            for i in range(rng.randrange(1, 6)):
                if i:
                    out.append(",")
                out.extend(['"k%d"' % rng.randrange(100), ":"])
                value(depth + 1, budget // 3)
            out.append("}")

    out.append("[")
    while len(out) < n + 20:
        if len(out) > 1:
            out.append(",")
        value(1, n)
    out.append("]")
    return out


def json_candidates(count, seed=3):
    """Every literal of the grammar, then strings, numbers and junk."""
    rng = random.Random(seed)
    out = ["{", "}", "[", "]", ":", ",", "true", "false", "null"]
    junk = ["tru", "}{", "1.2.3", "--1", "abc", "@", "'x'", '"a b"', "NaN", "[]"]
    while len(out) < count:
        r = rng.random()
        if r < 0.4:
            out.append('"v%d"' % rng.randrange(100000))
        elif r < 0.7:
            out.append(str(rng.randrange(-999, 99999)))
        else:
            out.append(rng.choice(junk))
    return out[:count]


def json_mask_throughput():
    print("json grammar: mask throughput")
    tokens = json_tokens(1000)
    for n in (100, 1000):
        s = tavrel.Synthesizer(JSON, " ".join(tokens[:n]) + " ")
        status = s.status()
        for count in (1000, 10000):
            cands = json_candidates(count)
            t = best(lambda: s.mask(cands), repeat=3)
            print(f"  {n:5d} tokens ({status}), {count:6d} candidates: {t * 1e3:8.2f} ms, "
                  f"{count / t:10.0f} candidates/s")


def json_generation_loop(n=1000, count=1000):
    """Feeds n tokens one at a time and masks `count` candidates after each."""
    print(f"json grammar: generation loop, {n} tokens fed one at a time, a mask of {count} after each")
    tokens = json_tokens(n)[:n]
    cands = json_candidates(count)
    s = tavrel.Synthesizer(JSON)
    feed_s, mask_s = [], []
    for i, tok in enumerate(tokens):
        t = time.perf_counter()
        s.feed(tok if i == 0 else " " + tok)
        t1 = time.perf_counter()
        s.mask([" " + c for c in cands])
        t2 = time.perf_counter()
        feed_s.append(t1 - t)
        mask_s.append(t2 - t1)
    for lo, hi in ((0, 100), (n - 100, n)):
        f = sum(feed_s[lo:hi]) / (hi - lo)
        m = sum(mask_s[lo:hi]) / (hi - lo)
        print(f"  steps {lo:4d}-{hi:4d}: feed {f * 1e3:7.3f} ms, mask {m * 1e3:7.3f} ms per step")
    print(f"  total: feed {sum(feed_s):.2f} s, mask {sum(mask_s):.2f} s ({s.status()})")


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
    json_mask_throughput()
    json_generation_loop()


if __name__ == "__main__":
    main()
