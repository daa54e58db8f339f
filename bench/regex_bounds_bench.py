"""Time and peak memory of the Regex calls that meet a size bound: printing
a derivative that shares its subtrees, reading a 24-million-character
pattern, and deriving a large counted repetition.

Run: PYTHONPATH=build/release/python python3.13 bench/regex_bounds_bench.py
Each case runs in a child process of its own, so its peak resident memory
(ru_maxrss) is its own; prints seconds, peak MB and the outcome."""

import json
import subprocess
import sys

CHILD = r"""
import json, resource, sys, time
from tavrel import Regex
case = sys.argv[1]
setup, call = {
    "print '3'": ("r = Regex(r'((((\\S|\\D|\\b){10}){12,20}){12,20}){10}').derivative('3')", "r.to_pattern()"),
    "print '3>x'": ("r = Regex(r'((((\\S|\\D|\\b){10}){12,20}){12,20}){10}').derivative('3>x')", "repr(r)"),
    "repr prefix '3>\u219d10'": ("r = Regex(r'((((\\S|\\D|\\b){10}){12,20}){12,20}){10}')",
                                "repr(r.prefix_match('3>\u219d10'))"),
    "read 24M '(a)'": ("p = '(a)' * 8_000_000", "Regex(p)"),
    "read 24M 'a'": ("p = 'a' * 24_000_000", "Regex(p)"),
    "read 24M '\\w'": ("p = '\\\\w' * 12_000_000", "Regex(p)"),
    "read '(' 24M 'a' ')'": ("p = '(' + 'a' * 24_000_000 + ')'", "Regex(p)"),
    "a{0,967296} derivative ' '": ("r = Regex('a{0,967296}')", "r.derivative(' ')"),
    "a{0,967296} deriv 'a'": ("r = Regex('a{0,967296}')", "r.deriv('a')"),
}[case]
env = {"Regex": Regex}
exec(setup, env)
t = time.perf_counter()
try:
    out = type(eval(call, env)).__name__
except (ValueError, MemoryError) as e:
    out = f"{type(e).__name__}: {str(e)[:60]}"
s = time.perf_counter() - t
print(json.dumps([s, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024, out]))
"""

CASES = ["print '3'", "print '3>x'", "repr prefix '3>\u219d10'", "read 24M '(a)'", "read 24M 'a'",
         "read 24M '\\w'", "read '(' 24M 'a' ')'", "a{0,967296} derivative ' '", "a{0,967296} deriv 'a'"]

if __name__ == "__main__":
    print(f"{'case':<30} {'s':>7} {'peak MB':>8}  outcome")
    for case in CASES:
        done = subprocess.run([sys.executable, "-c", CHILD, case], capture_output=True, text=True)
        if done.returncode != 0:
            print(f"{case:<30} failed: {done.stderr.strip()[-200:]}")
            continue
        s, mb, out = json.loads(done.stdout)
        print(f"{case:<30} {s:7.3f} {mb:8.0f}  {out}")
