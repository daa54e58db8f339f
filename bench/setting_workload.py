"""A mixed workload for checking what the module does outside its objects:
a large parse() (arith, 10,000 tokens), a typed let generation loop that
masks a whole vocabulary at every step and feeds one accepted token, and a
1,500-token right-recursive list.

- Threads, files, memory advice: run it under strace; two getpid() calls
  mark where the workload starts and ends, and nothing between them should
  be a clone, an open or a madvise:
    strace -f -e trace=clone,clone3,openat,madvise,getpid \\
      env PYTHONPATH=build/release/python python3.13 bench/setting_workload.py
- Memory kept once every object is gone: `--memory` runs the workload three
  times and prints, per round, the resident size over the start at its
  peak, after the objects are freed, and after glibc gives its free lists
  back (malloc_trim), which is what the module itself still holds.

Vocabulary: o200k.json from $VOCAB_DIR, else mask_vocab_bench's generated one.
"""
import ctypes
import gc
import os
import random
import sys

import tavrel

from mask_vocab_bench import CTX, LET_LANG, vocabulary

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))
from synth_fixtures import grammar_file  # noqa: E402

ARITH = grammar_file("arith_lr.tav")
RLIST = grammar_file("rlist.tav")


def rss_mb():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20


def workload(vocab, seed):
    arith = " ".join(str(i % 97) + (" + " if i % 2 else " * ") for i in range(5000)) + "1"
    s = tavrel.Synthesizer(ARITH, arith)
    s.parse()
    s.status()
    g = tavrel.Synthesizer(LET_LANG, "")
    for name, ty in CTX:
        g.add_to_ctx(name, ty)
    g.set_input("let a = 1 in")
    g.status()
    rng = random.Random(seed)
    for _ in range(15):
        accepted = [i for i, ok in enumerate(g.mask(vocab)) if ok]
        g.feed(vocab[rng.choice(accepted)])
        g.status()
    r = tavrel.Synthesizer(RLIST, " ".join(["x"] * 1500))
    r.status()
    r.parse()
    return s, g, r


def main():
    vocab, _ = vocabulary()
    if "--memory" not in sys.argv:
        os.getpid()  # start marker
        workload(vocab, 1)
        os.getpid()  # end marker
        print("done")
        return
    trim = ctypes.CDLL("libc.so.6").malloc_trim
    start = rss_mb()
    for round_ in range(3):
        held = workload(vocab, round_)
        peak = rss_mb()
        del held
        gc.collect()
        freed = rss_mb()
        trim(0)
        print("round %d: MB over the start: %.1f with the objects, %.1f once they are gone, %.1f after malloc_trim" %
              (round_, peak - start, freed - start, rss_mb() - start))


if __name__ == "__main__":
    main()
