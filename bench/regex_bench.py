"""Times tavrel's Regex against Python's re on the same patterns and texts.

Run: PYTHONPATH=build/release/python python3.13 bench/regex_bench.py
Prints per-call times and the ratio tavrel/re (below 1 means tavrel is faster)."""

import re
import time

from tavrel import Regex

MB = 1 << 20


def best_of(fn, repeat, number):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        for _ in range(number):
            fn()
        best = min(best, (time.perf_counter() - start) / number)
    return best


def fmt(seconds):
    for unit, scale in (("s", 1), ("ms", 1e-3), ("us", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:8.2f} {unit}"
    return f"{seconds / 1e-9:8.0f} ns"


CASES = [
    # name, pattern, text, (repeat, number)
    ("literal / token", "while", "while", (5, 2000)),
    ("class / token", "[a-z_][a-z0-9_]*", "count_1", (5, 2000)),
    ("dot-star / token", "a.*z", "a--------z", (5, 2000)),
    ("alternation / token", "if|then|else|while|for", "while", (5, 2000)),
    ("literal / 1 MB", "abc", "abc" + "x" * (MB - 3), (3, 20)),
    ("class / 1 MB", "[a-z]+", "q" * MB, (3, 3)),
    ("dot-star / 1 MB", ".*", "x" * MB, (3, 3)),
    ("dot-star tail / 1 MB", ".*z", "y" * (MB - 1) + "z", (3, 3)),
]


def main():
    print(f"{'case':24} {'op':12} {'tavrel':>12} {'re':>12} {'ratio':>8}")
    for name, pattern, text, (repeat, number) in CASES:
        ours = Regex(pattern)
        theirs = re.compile(pattern, re.DOTALL if ".*" in pattern else 0)
        ops = [
            ("matches", lambda: ours.matches(text), lambda: theirs.fullmatch(text) is not None),
            ("match_len", lambda: ours.match_len(text), lambda: theirs.match(text)),
            ("prefix_match", lambda: ours.prefix_match(text), lambda: theirs.match(text)),
        ]
        assert ours.matches(text) == (theirs.fullmatch(text) is not None), name
        for op, mine, ref in ops:
            t_mine = best_of(mine, repeat, number)
            t_ref = best_of(ref, repeat, number)
            print(f"{name:24} {op:12} {fmt(t_mine):>12} {fmt(t_ref):>12} {t_mine / t_ref:8.2f}")


if __name__ == "__main__":
    main()
