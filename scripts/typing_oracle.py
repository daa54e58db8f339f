"""Checks the engine's typed verdicts against the typing rules' meaning on
many generated grammars and inputs (a longer run of
tests/python/test_typing_oracle.py).

    bash scripts/py.sh scripts/typing_oracle.py [--seed S] [--grammars N]
        [--inputs-per-grammar K] [--stop-at-first] [--examples E] [--no-shrink]

Prints how many inputs were checked, the disagreements by kind, and for each
kind E small examples of different shapes, shrunk to fewer premises,
alternatives, context entries and tokens while the same kind of
disagreement remains.
Exits 1 when there is a disagreement.
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))

import tavrel  # noqa: E402
import typing_oracle  # noqa: E402


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--seed", default="1")
    ap.add_argument("--grammars", type=int, default=2000)
    ap.add_argument("--inputs-per-grammar", type=int, default=30)
    ap.add_argument("--stop-at-first", action="store_true")
    ap.add_argument("--examples", type=int, default=3, help="examples shown per kind")
    ap.add_argument("--no-shrink", action="store_true")
    args = ap.parse_args(argv)

    began = time.monotonic()

    def progress(i, report):
        if (i + 1) % 500 == 0:
            print(f"... {i + 1} grammars, {report.inputs} inputs, "
                  f"{len(report.findings)} disagreements", file=sys.stderr)

    report = typing_oracle.run(tavrel, args.seed, args.grammars, args.inputs_per_grammar,
                               stop_at_first=args.stop_at_first, progress=progress)
    print(report.summary())
    print(f"time: {time.monotonic() - began:.1f} s")
    for kind in typing_oracle.KINDS:
        found = sorted((f for f in report.findings if f.kind == kind),
                       key=lambda f: (len(f.case.grammar), len(f.case.input)))
        if not found:
            continue
        # Shrink a few more than shown and keep the smallest distinct ones.
        picked = found[:args.examples * 3]
        if not args.no_shrink:
            picked = [typing_oracle.shrink(tavrel, f) for f in picked]
        shown, seen = [], set()
        for f in sorted(picked, key=lambda f: (len(f.case.grammar), len(f.case.input))):
            key = typing_oracle.shape(f)
            if key not in seen:
                seen.add(key)
                shown.append(f)
        print(f"\n===== {kind}: {len(found)} =====")
        for f in shown[:args.examples]:
            print()
            print(f.describe())
    return 1 if report.findings else 0


if __name__ == "__main__":
    sys.exit(main())
