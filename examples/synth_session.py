"""A short synthesis session over the let/lambda language in let_lang.tav:
feed tokens, watch the verdict, mask candidate continuations, read the
root type and the parse as a structured object."""

import os

from tavrel import Synthesizer

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "let_lang.tav"), encoding="utf-8") as f:
    SOURCE = f.read()

s = Synthesizer(SOURCE)
g = s.grammar()
print("start:", g.start, "| rules:", sorted(g.rule_names()))
print(s.get_rule("app").pretty(1))
print()

# Names the program may use, with types in the language's own notation.
s.add_to_ctx("inc", "Int -> Int")
s.add_to_ctx("n", "Nat")
s.add_to_ctx("flag", "Bool")
print("in scope:", s.in_scope())
print("of type Int (Nat rewrites to Int):", s.in_scope("Int"))
print("functions into Int:", s.in_scope("?a -> Int"))
print()

tokens = ["let", " twice", " =", " fn", " x", " :", " Int", " =>", " (inc", " (inc", " x))", " in", " (twice"]
for tok in tokens:
    s.feed(tok)
    print(f"{s.input()!r:60} {s.status()}")

candidates = [" n)", " flag)", " 3)", " twice)", " (inc n))", " x)"]
print()
print("mask at", repr(s.input()))
for cand, ok in zip(candidates, s.mask(candidates)):
    print(f"  {cand!r:14} {'ok' if ok else 'rejected'}")

s.feed(" n)")
print()
print(f"{s.input()!r}: {s.status()}, root type {s.root_type()}")

ast = s.ast()
print(ast)
root = next(r for r in ast.roots if r.is_complete())
print(root)
for child in root.children:
    print("  ", child, "->", child.node if child.node is not None else child.terminal_text())
print("root evidence type:", ast.type_of(root.evidence))

# A dead input stays dead until the input is replaced.
try:
    s.feed(" flag")
except RuntimeError as e:
    print()
    print("feed failed:", e)
print("status:", s.status())
s.set_input("(inc 41)")
print(f"{s.input()!r}: {s.status()}, root type {s.root_type()}")
