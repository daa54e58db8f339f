"""Every recorded parse result comes back byte for byte (see parse_corpus.py)."""

import concurrent.futures
import difflib
import os
import unittest

import parse_corpus

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "parse_corpus")


class RecordedParses(unittest.TestCase):
    def test_groups_unchanged(self):
        names = sorted(parse_corpus.groups())
        self.assertEqual(sorted(f[:-4] for f in os.listdir(DATA) if f.endswith(".txt")), names)
        workers = min(8, os.cpu_count() or 1)
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            listings = dict(zip(names, pool.map(parse_corpus.run_group, names)))
        for name in names:
            with self.subTest(name):
                with open(os.path.join(DATA, name + ".txt"), encoding="utf-8") as f:
                    want = f.read()
                got = listings[name]
                if got != want:
                    diff = difflib.unified_diff(want.splitlines(), got.splitlines(), "recorded", "now", lineterm="", n=2)
                    self.fail("\n".join(list(diff)[:40]))


if __name__ == "__main__":
    unittest.main()
