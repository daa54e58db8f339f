"""Grammar texts shared by the SPG tests."""

# A small typed language: several blocks, comments (also inside a
# continuation), continuation lines, literals in both quote styles,
# patterns, bindings, a type fragment and inference rules whose types are
# single atoms (variables, binding references, context lookups, top), so
# they need no parse in the grammar's own notation.
TYPED_LANGUAGE = """// A small typed language: statements over expressions.

// Statements bind names or print.
Stmt(letstmt) ::= 'let' Ident[x] ':' Ty[t] '=' Expr[v] ';'
  // a comment inside a continuation
  | 'print' Expr[v] ';'

Expr(app) ::= Atom[f] Arg[a]
  | Atom[f]
Arg ::= Atom
  | '(' Expr ')'
Atom(var) ::= Ident[name]
Lit(lit) ::= /[0-9]+/[n] | "true"[b] | "false"[b]
Ident ::= /[a-z][a-z0-9_]*/

Ty* ::= 'int' | 'bool' | Ty '->' Ty | '(' Ty ')'

// Programs are a list of statements; the last new name is the start.
Prog ::= Stmt Prog
  | Stmt

Γ ⊢ v : t
------------------- (letstmt)
Γ → Γ[x:t] ⊢ t

// application: the result is the function's type variable
Γ ⊢ f : ?t, Γ ⊢ a : ?u
------------------- (app)
?t

name ∈ Γ
------------------- (var)
Γ(name)

------------------- (lit)
⊤
"""

ARITH = """Expr ::= Term '+' Expr | Term
Term ::= /[0-9]+/ | '(' Expr ')'
"""
