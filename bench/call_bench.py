"""Times the fixed costs of the Python binding and of loading a grammar.

- a cheap method call (`Regex.is_nullable`, `Synthesizer.input`): the owner
  thread check, the borrow and the conversions, nothing else;
- `Synthesizer(spec)` made again and again from the same text (the let/lambda
  language of examples/let_lang.tav and a small expression grammar): every
  construction loads the grammar from its text;
- `SPG(spec)` (loading alone) and `Synthesizer.from_grammar(g)` (no
  loading) for scale.

Give several module folders to time them side by side in one run, each in
a process of its own, alternating:
  python3.13 bench/call_bench.py BUILD_A/python BUILD_B/python
With no argument it imports tavrel from the ordinary path
(PYTHONPATH=build/release/python).
"""
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

EXPR = """Term ::= '(' Expr ')' | /[0-9]+/ | /[a-z]+/
Expr ::= Expr '+' Term | Expr '*' Term | Term
"""


def per_call(f, calls, repeat=5):
    """The fastest of `repeat` loops of `calls` calls of f, per call, in ns."""
    best = float("inf")
    for _ in range(repeat):
        t = time.perf_counter_ns()
        for _ in range(calls):
            f()
        best = min(best, (time.perf_counter_ns() - t) / calls)
    return best


def measure():
    import tavrel

    with open(os.path.join(ROOT, "examples", "let_lang.tav"), encoding="utf-8") as f:
        let_lang = f.read()
    r = tavrel.Regex("[a-z]+")
    s = tavrel.Synthesizer(EXPR, "1 + 2")
    g = tavrel.SPG(let_lang)
    rows = [
        ("Regex.is_nullable", per_call(r.is_nullable, 200_000), "ns"),
        ("Synthesizer.input", per_call(s.input, 200_000), "ns"),
        ("Synthesizer(let_lang)", per_call(lambda: tavrel.Synthesizer(let_lang), 200) / 1e3, "us"),
        ("Synthesizer(expr)", per_call(lambda: tavrel.Synthesizer(EXPR), 2_000) / 1e3, "us"),
        ("SPG(let_lang)", per_call(lambda: tavrel.SPG(let_lang), 200) / 1e3, "us"),
        ("Synthesizer.from_grammar", per_call(lambda: tavrel.Synthesizer.from_grammar(g), 2_000) / 1e3, "us"),
    ]
    for name, value, unit in rows:
        print(f"{name}\t{value:.1f}\t{unit}")


def main():
    dirs = sys.argv[1:]
    if not dirs:
        measure()
        return
    results = {d: {} for d in dirs}
    units = {}
    for _ in range(3):  # alternate, keep each figure's best
        for d in dirs:
            env = dict(os.environ, PYTHONPATH=d)
            out = subprocess.run([sys.executable, __file__], env=env, check=True, capture_output=True, text=True)
            for line in out.stdout.splitlines():
                name, value, unit = line.split("\t")
                units[name] = unit
                prev = results[d].get(name)
                results[d][name] = float(value) if prev is None else min(prev, float(value))
    names = list(units)
    print("call".ljust(26) + "".join(f"{i:>12}" for i in range(len(dirs))) + "  unit")
    for name in names:
        print(name.ljust(26) + "".join(f"{results[d][name]:12.1f}" for d in dirs) + f"  {units[name]}")
    for i, d in enumerate(dirs):
        print(f"{i}: {d}")


if __name__ == "__main__":
    main()
