"""The examples in docs/ run as written and print what the pages say."""

import doctest
import glob
import os
import unittest

DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs")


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
