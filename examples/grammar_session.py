"""A short session with a grammar: load, inspect, tokenize, write back."""

from tavrel import SPG

SOURCE = """// Arithmetic with let-bindings.
Expr(add) ::= Term[l] '+' Expr[r]
  | Term[l]
Term ::= Num | Name | '(' Expr ')'
Num ::= /[0-9]+/
Name ::= /[a-z]+/
Let ::= 'let' Name '=' Expr 'in' Expr
// The last new left-hand side is the start.
Prog ::= Let | Expr

Γ ⊢ l : ?t, Γ ⊢ r : ?t
------------------- (add)
?t
"""

g = SPG(SOURCE)
print("start:", g.start)
print("nonterminals:", ", ".join(g.nonterminals()))
print("specials:", g.specials())
print("rules:", sorted(g.rule_names()))

print()
for nt in g.nonterminals():
    rule = g.nt_rule(nt)
    flags = []
    if rule:
        flags.append(f"rule {rule}")
    if g.is_transparent(nt):
        flags.append("transparent")
    print(f"{nt}{' (' + ', '.join(flags) + ')' if flags else ''}")
    for p in g.productions(nt):
        print("   ", p)

print()
print("signature:", g.signature())
print("completeness:", g.completeness())
print()
print(g.ir("add"))

text = "let x = (1 + y) in x+2"
print(f"tokens of {text!r}:")
for seg in g.tokenize(text):
    print(f"  {seg.index:2} {seg.start:2}..{seg.end:<2} {seg.text!r}")

print()
print(g.source(), end="")
assert SPG(g.source()).source() == g.source()
