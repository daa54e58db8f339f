"""Times a loop that makes a Synthesizer and parses one short input: what a
service pays per document when it makes a fresh synthesizer for each (from
one loaded SPG, and from the specification text), so the set-up of a parser
and its first parse show, not a long parse.
Run: PYTHONPATH=build/release/python python3.13 bench/synth_make_bench.py [grammar.tav [input.txt]]
(default: synth_bench's JSON grammar and three short JSON inputs; an input
file gives the one input, parsed with status() instead of parse(), so a
longer input times the set-up and the parse without the tree text.)
"""
import sys

import tavrel

from synth_bench import JSON
from timing import best

INPUTS = ['{ "k1" : [ 1 , 2 , true ] , "k2" : null }', '[ ]', '{ "a" : { "b" : [ "c" , -3.5 ] } }']
LOOPS = 2000


def main():
    spec = JSON
    if len(sys.argv) > 1:
        with open(sys.argv[1], encoding="utf-8") as f:
            spec = f.read()
    inputs, call = INPUTS, tavrel.Synthesizer.parse
    if len(sys.argv) > 2:
        with open(sys.argv[2], encoding="utf-8") as f:
            inputs, call = [f.read().strip()], tavrel.Synthesizer.status
    g = tavrel.SPG(spec)

    def from_grammar():
        for i in range(LOOPS):
            call(tavrel.Synthesizer.from_grammar(g, inputs[i % len(inputs)]))

    def from_text():
        for i in range(LOOPS):
            call(tavrel.Synthesizer(spec, inputs[i % len(inputs)]))

    verb = call.__name__
    for name, f in ((f"from_grammar + {verb}", from_grammar), (f"from spec text + {verb}", from_text)):
        t = best(f, repeat=5)
        print(f"  {name:24s} {t / LOOPS * 1e6:8.2f} us per synthesizer")


if __name__ == "__main__":
    main()
