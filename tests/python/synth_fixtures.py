"""Grammars and helpers shared by the Synthesizer, Ast and Term tests."""

import os

# Untyped: one root per input, derivable by hand.
PARENS = "E ::= '(' E ')' | 'x'\n"

# Untyped and ambiguous: every 'a' reads as an A and as a B.
TWO_ROOTS = "A ::= 'a'\nB ::= 'a'\nS ::= A | B\n"

# A declaration brings a name into scope for the use after it.
DECL_USE = """D(decl) ::= 'let' /[a-z]+/[x]
U(use) ::= /[a-z]+/[y]
S(seq) ::= D[d] U[u]

--- (decl)
Γ → Γ[x:'Int'] ⊢ 'Unit'

y ∈ Γ
--- (use)
Γ(y)

Γ ⊢ d : 'Unit'
Γ ⊢ u : ?t
--- (seq)
?t
"""

# A let/lambda language with a type fragment in its own notation and one
# rewrite rule: Nat is an Int.
LAMBDA = """Ty* ::= Base '->' Ty
  | Base
Base ::= 'Int' | 'Bool' | 'Nat' | '(' Ty ')'

Var(var) ::= /[a-z]+/[x]
Num(num) ::= /[0-9]+/[n]
Lam(lam) ::= 'fn' /[a-z]+/[x] ':' Ty[t] '=>' Expr[e]
App(app) ::= '(' Expr[f] Expr[a] ')'
Let(let) ::= 'let' /[a-z]+/[x] '=' Expr[v] 'in' Expr[b]
Expr ::= Var | Num | Lam | App | Let

x ∈ Γ
----------- (var)
Γ(x)

----------- (num)
'Int'

Γ[x:t] ⊢ e : ?r
----------- (lam)
t -> ?r

Γ ⊢ f : ?g, Γ ⊢ a : ?u, ?g = ?u -> ?r
----------- (app)
?r

Γ ⊢ v : ?t, Γ[x:?t] ⊢ b : ?r
----------- (let)
?r

Nat ⇝ Int
"""


def rss_bytes():
    """The process's resident size (Linux)."""
    with open("/proc/self/statm") as f:
        pages = int(f.read().split()[1])
    return pages * os.sysconf("SC_PAGE_SIZE")
