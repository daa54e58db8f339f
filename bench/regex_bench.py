"""Times tavrel's Regex against Python's re on the same patterns and texts.

Run: PYTHONPATH=build/release/python python3.13 bench/regex_bench.py
Prints per-call times and the ratio tavrel/re (below 1 means tavrel is faster)
for token-sized texts (each time is the mean over the case's texts) and
1 MB texts. matches is timed against fullmatch, match_len and prefix_match
against match; every answer is checked against re first."""

import random
import re
import time

from tavrel import Regex

from timing import best

MB = 1 << 20

TOKENS = [
    ("ident", r"[a-z_][a-z0-9_]*",
     ["x", "foo_bar", "_tmp42", "a1b2c3d4e5f6g7h8i9j0", "9abc", "Foo", "abc-def", "snake_case_name"]),
    ("number", r"\d+(\.\d+)?",
     ["7", "12345", "3.14159", "10.", ".5", "1234567890.123456789", "12a", "x"]),
    ("string", r'"[^"]*"',
     ['""', '"abc"', '"hello,world!"', '"unterminated', 'abc"', '"a"b"', '"' + "x" * 18 + '"', '"']),
    ("dotstar", r".*", ["a", "hello world", "x" * 20, "tab\there", "12+34", "λx.x", "!", "line"]),
    ("abb", r"(a|b)*abb", ["abb", "aabb", "babb", "ab", "abab", "abababababababababb", "abbc", "c"]),
    ("word", r"\w+", ["a", "hello", "snake_case_42", "λx", "x y", "日本語", "-", "ABC123"]),
    ("literal", r"while", ["while", "whil", "whale", "while_"]),
]


def big_text(alphabet):
    return "".join(random.Random(alphabet).choices(alphabet, k=MB))


BIG = [
    ("dotstar-1MB", r".*", big_text("".join(chr(c) for c in range(0x20, 0x7F)))),
    ("lower-1MB", r"[a-z]*", big_text("abcdefghijklmnopqrstuvwxyz")),
    ("dotstar-tail-1MB", r".*z", "y" * (MB - 1) + "z"),
]


def fmt(seconds):
    for unit, scale in (("s", 1), ("ms", 1e-3), ("us", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:8.2f} {unit}"
    return f"{seconds / 1e-9:8.0f} ns"


def per_call(fn, texts, number):
    def run():
        for _ in range(number):
            for t in texts:
                fn(t)
    return best(run, repeat=5) / (number * len(texts))


def check(ours, theirs, texts):
    for t in texts:
        m = theirs.match(t)
        assert ours.matches(t) == (theirs.fullmatch(t) is not None), t[:20]
        assert ours.match_len(t) == (m.end() if m else None), t[:20]
        assert ours.prefix_match(t).is_complete() == (theirs.fullmatch(t) is not None), t[:20]


def main():
    print(f"{'case':18} {'op':12} {'tavrel':>12} {'re':>12} {'ratio':>8}")
    for name, pattern, texts, number in [(n, p, ts, 2000) for n, p, ts in TOKENS] + \
            [(n, p, [t], 3) for n, p, t in BIG]:
        ours, theirs = Regex(pattern), re.compile(pattern)
        check(ours, theirs, texts)
        for op, mine, ref in (("matches", ours.matches, theirs.fullmatch),
                              ("match_len", ours.match_len, theirs.match),
                              ("prefix_match", ours.prefix_match, theirs.match)):
            t_mine, t_ref = per_call(mine, texts, number), per_call(ref, texts, number)
            print(f"{name:18} {op:12} {fmt(t_mine):>12} {fmt(t_ref):>12} {t_mine / t_ref:8.2f}", flush=True)


if __name__ == "__main__":
    main()
