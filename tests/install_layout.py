"""Checks an install tree made by `cmake --install --prefix PREFIX`: the
module imports from the site-packages directory there, with its stubs beside
it and in the stub package, and without the test-only module.

Usage: install_layout.py PREFIX RELATIVE_SITE_PACKAGES
"""

import os
import sys

prefix, rel = sys.argv[1], sys.argv[2]
site = os.path.join(prefix, rel)
sys.path.insert(0, site)

import tavrel  # noqa: E402

names = set(os.listdir(site))
problems = []
if os.path.dirname(os.path.abspath(tavrel.__file__)) != os.path.abspath(site):
    problems.append(f"tavrel imported from {tavrel.__file__}, not from {site}")
for needed in ("tavrel.pyi", "tavrel-stubs"):
    if needed not in names:
        problems.append(f"{needed} missing in {site}")
if sorted(os.listdir(os.path.join(site, "tavrel-stubs"))) != ["__init__.pyi", "py.typed"]:
    problems.append("tavrel-stubs should hold __init__.pyi and py.typed")
if any(n.startswith("_tavrel_testing") for n in names):
    problems.append("the test-only module was installed")
if tavrel.Synthesizer("E ::= 'a'", "a").status() != "typed":
    problems.append("the installed module does not answer")
if problems:
    sys.exit("\n".join(problems))
print("installed layout ok:", sorted(names))
