"""Soak run: a long generation loop on the typed let/lambda language, with
the resident memory printed as it goes.

Each step masks a few hundred candidate tokens, feeds one allowed token
(chosen by a seeded generator) and asks for the status; a program that is
complete, or longer than --max-tokens, or stuck, starts over. The context
holds a few names throughout, so every parse runs under a non-empty
context. A first phase calls only status() on a live input, to show what
each call adds to the shared typing stores.

Run: PYTHONPATH=build/release/python python3.13 bench/soak.py [--steps N]
"""
import argparse
import os
import random
import string
import time

import tavrel

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
with open(os.path.join(ROOT, "examples", "let_lang.tav"), encoding="utf-8") as f:
    LET_LANG = f.read()

CONTEXT = [("inc", "Int -> Int"), ("flag", "Bool"), ("n", "Nat"), ("twice", "(Int -> Int) -> Int -> Int")]


def candidates(count):
    """Keywords, punctuation, types, context names, short names, numbers."""
    out = ["let", "in", "fn", ":", "=>", "=", "(", ")", "Int", "Bool", "Nat", "->"]
    out += [name for name, _ in CONTEXT]
    out += list(string.ascii_lowercase)
    out += [a + b for a in "abcdefghij" for b in "xyz"]
    out += [str(i) for i in range(200)]
    return out[:count]


def rss_mb():
    with open("/proc/self/status", encoding="ascii") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def generation(steps, count, max_tokens, every, seed):
    rng = random.Random(seed)
    s = tavrel.Synthesizer(LET_LANG)
    for name, ty in CONTEXT:
        s.add_to_ctx(name, ty)
    cands = candidates(count)
    tokens = 0
    programs = typed = 0
    start = time.perf_counter()
    print(f"generation: {steps} steps, {len(cands)} candidates, programs of at most {max_tokens} tokens")
    print(f"{'step':>7} {'seconds':>8} {'rss MB':>8} {'programs':>8} {'typed':>6}")
    print(f"{0:>7} {0.0:>8.1f} {rss_mb():>8.1f} {0:>8} {0:>6}")
    for step in range(1, steps + 1):
        sep = " " if tokens else ""
        allowed = [c for c, ok in zip(cands, s.mask([sep + c for c in cands])) if ok]
        if not tokens:  # a lone name or number would end the program at once
            allowed = [c for c in allowed if c in ("let", "fn", "(")]
        if allowed:
            # Numbers end a program at once: pick them rarely.
            weights = [0.02 if c.isdigit() else 1.0 for c in allowed]
            s.feed(sep + rng.choices(allowed, weights)[0])
            tokens += 1
        verdict = s.status()
        done = verdict == "typed" and tokens >= 6 and rng.random() < 0.2
        if not allowed or tokens >= max_tokens or done:
            programs += 1
            typed += verdict == "typed"
            s.set_input("")
            tokens = 0
        if step % every == 0 or step == steps:
            print(f"{step:>7} {time.perf_counter() - start:>8.1f} {rss_mb():>8.1f} {programs:>8} {typed:>6}")
    return s


def status_only(calls, every):
    s = tavrel.Synthesizer(LET_LANG, "let x = (inc 1) in (twice")
    for name, ty in CONTEXT:
        s.add_to_ctx(name, ty)
    assert s.status() == "live"
    base = rss_mb()
    start = time.perf_counter()
    print(f"status only: {calls} calls on a live input, {len(CONTEXT)} names in the context")
    print(f"{'calls':>7} {'seconds':>8} {'rss MB':>8} {'bytes/call':>10}")
    for i in range(1, calls + 1):
        s.status()
        if i % every == 0 or i == calls:
            now = rss_mb()
            print(f"{i:>7} {time.perf_counter() - start:>8.1f} {now:>8.1f} {(now - base) * 2**20 / i:>10.0f}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--steps", type=int, default=10_000, help="generation steps (default 10,000; 0: none)")
    ap.add_argument("--candidates", type=int, default=300, help="candidates per mask (default 300)")
    ap.add_argument("--max-tokens", type=int, default=24, help="tokens before a program starts over")
    ap.add_argument("--every", type=int, default=1_000, help="steps between memory lines")
    ap.add_argument("--status-calls", type=int, default=20_000, help="calls of the status-only phase (0: none)")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    # First, while the heap is fresh: freed memory of a dropped synthesizer
    # would hide what a later phase adds.
    if args.status_calls:
        status_only(args.status_calls, max(1, args.status_calls // 10))
    if args.steps:
        generation(args.steps, args.candidates, args.max_tokens, args.every, args.seed)


if __name__ == "__main__":
    main()
