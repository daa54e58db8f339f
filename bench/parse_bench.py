"""Times parsing through the Python module, and the peak memory of the
quadratic right-recursive cases.

- arith (left-recursive + - * / with parentheses) and json-like values at
  1,000 and 10,000 tokens: status() (parse, no tree text) and parse() (with
  the tree text), the best of a few runs on one synthesizer; their
  difference, the tree text's share; parse() on a fresh synthesizer each
  time (loading the grammar and the first parse included); and the floor
  under the text's share: a str of the same length and kind made by
  Python itself ("c" * n), mostly the fresh memory of a large str, whose
  pages the kernel clears as they are first written.
- the right-recursive list L ::= 'x' L | 'x' and its typed cousin (a comma
  list whose elements must share the type of the rest) at up to 3,000
  tokens: one status() in a child process of its own, with its time and
  peak resident size (VmHWM). These make a node per (start, end) pair; for
  the untyped list the last column divides the peak by its n(n+1)/2 nodes
  (the arena takes 64 bytes of each).

Run: PYTHONPATH=build/release/python python3.13 bench/parse_bench.py
     PARSE_BENCH_LISTS=1000,2000 narrows the list sizes (default 1000,2000,3000).
"""
import os
import random
import subprocess
import sys
import time

import tavrel

from timing import best

# The grammars are the parse corpus's (tests/data/grammars/).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))
from synth_fixtures import grammar_file  # noqa: E402

ARITH = grammar_file("arith_lr.tav")
JSON = grammar_file("json.tav")
RLIST = grammar_file("rlist.tav")
TLIST = grammar_file("tlist.tav")

def arith_text(n, rng):
    out, depth = [], 0
    while len(out) < n - 2 - depth:
        if rng.random() < 0.15 and len(out) < n - 20:
            out.append("(")
            depth += 1
            continue
        out.append(str(rng.randint(0, 999)))
        if depth and rng.random() < 0.2:
            out.append(")")
            depth -= 1
        out.append(rng.choice("+-*/"))
    out.append("7")
    out.extend(")" * depth)
    return " ".join(out)


def json_text(n, rng):
    out = ["["]
    while len(out) < n - 2:
        r = rng.random()
        if r < 0.2:
            out += ["{", '"k%d"' % rng.randint(0, 99), ":", str(rng.randint(0, 99)), "}"]
        elif r < 0.3:
            out += ["[", "true", ",", "null", "]"]
        else:
            out.append('"v%d"' % rng.randint(0, 9999))
        out.append(",")
    out += ["false", "]"]
    return " ".join(out)


def list_text(grammar, n):
    if grammar == "rlist":
        return " ".join(["x"] * n)
    return " , ".join(str(i) for i in range((n + 1) // 2))


def child(grammar, n):
    spec = RLIST if grammar == "rlist" else TLIST
    s = tavrel.Synthesizer(spec, list_text(grammar, n))
    t = time.perf_counter()
    status = s.status()
    elapsed = time.perf_counter() - t
    with open("/proc/self/status") as f:
        peak_kb = next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
    print("%s %.3f %.0f" % (status, elapsed, peak_kb / 1024))


def main():
    rng = random.Random(7)
    print("grammar  tokens   status ms    parse ms     text ms   fresh parse ms   tree chars   same str ms")
    for name, spec, make in (("arith", ARITH, arith_text), ("json", JSON, json_text)):
        for n in (1000, 10000):
            text = make(n, rng)
            s = tavrel.Synthesizer(spec, text)
            assert s.status() == "typed", (name, n)
            repeat = 20 if n <= 1000 else 5
            st = best(s.status, repeat=repeat)
            pt = best(s.parse, repeat=repeat)
            fresh = best(lambda: tavrel.Synthesizer(spec, text).parse(), repeat=repeat)
            tree = s.parse()
            widest, chars = max(tree), len(tree)
            same = best(lambda: widest * chars, repeat=repeat)
            print("%-7s %7d %11.2f %11.2f %11.2f %16.2f %12d %13.2f" % (
                name, len(text.split()), st * 1e3, pt * 1e3, (pt - st) * 1e3, fresh * 1e3, chars, same * 1e3))
    sizes = [int(x) for x in os.environ.get("PARSE_BENCH_LISTS", "1000,2000,3000").split(",") if x]
    print("grammar  tokens   status s   peak MB  B/node  (child process each)")
    for name in ("rlist", "tlist"):
        for n in sizes:
            r = subprocess.run([sys.executable, __file__, "--child", name, str(n)], capture_output=True, text=True)
            out = r.stdout.split() or ["failed:", r.stderr.strip()[-200:], ""]
            per_node = "-"
            if name == "rlist" and out[0] == "typed":
                per_node = "%.0f" % (float(out[2]) * 2**20 / (n * (n + 1) // 2))
            print("%-7s %7d %10s %9s %7s  %s" % (name, n, out[1], out[2], per_node, out[0]))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--child":
        child(sys.argv[2], int(sys.argv[3]))
    else:
        main()
