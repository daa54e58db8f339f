"""The examples in docs/ run as written and print what the pages say; the
README's example runs too."""

import contextlib
import doctest
import glob
import os
import re
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DOCS = os.path.join(ROOT, "docs")


class ReadmeExample(unittest.TestCase):
    def test_python_blocks_run_and_give_the_stated_results(self):
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
            blocks = re.findall(r"```python\n(.*?)```", f.read(), re.S)
        self.assertTrue(blocks)
        checked = 0
        with contextlib.chdir(ROOT):
            for block in blocks:
                lines = []
                # `expression   # result` states the result: check it.
                for line in block.splitlines():
                    m = re.match(r"^(\S.*?)\s+#\s+(.+)$", line)
                    if m:
                        lines.append(f"assert ({m[1]}) == ({m[2]}), {line!r}")
                        checked += 1
                    else:
                        lines.append(line)
                exec(compile("\n".join(lines), "README.md", "exec"), {})
        self.assertGreater(checked, 0)


def load_tests(loader, tests, ignore):
    pages = sorted(glob.glob(os.path.join(DOCS, "*.md")))
    if not pages:
        raise FileNotFoundError(f"no pages found in {os.path.normpath(DOCS)}")
    for page in pages:
        tests.addTests(doctest.DocFileSuite(page, module_relative=False,
                                            optionflags=doctest.ELLIPSIS))
    return tests


if __name__ == "__main__":
    unittest.main()
