"""Typed verdicts against the meaning of the typing rules.

typing_oracle enumerates every parse tree of a short input and types each
one as a single unification problem; the engine must say "typed" exactly
when some tree types, with the root type of such a tree. The generated run
covers random grammars; the table pins small cases that the generator
found, each with the verdict the rules give."""

import unittest

import tavrel

import typing_oracle as oracle

SEED = "typing-oracle"
GRAMMARS = 600
INPUTS_PER_GRAMMAR = 25

LAM = r"""
Ty* ::= Base '->' Ty | Base
Base ::= 'Int' | 'Bool' | '(' Ty ')'

Num(num) ::= /[0-9]+/[n]
Var(var) ::= /[a-z]+/[x]
Atom ::= Num | Var | '(' E ')'
Lam(lam) ::= 'fn' /[a-z]+/[x] '.' E[e]
App(app) ::= Fun[l] '@' Atom[r]
Fun ::= App | Atom
E ::= Lam | Fun

----------- (num)
'Int'

x ∈ Γ
----------- (var)
Γ(x)

Γ[x:?a] ⊢ e : ?b
----------- (lam)
?a -> ?b

Γ ⊢ l : ?a -> ?b, Γ ⊢ r : ?a
----------- (app)
?b
"""

LET = r"""
Num ::= /[0-9]+/
Atom ::= Num
Decl(decl) ::= 'let' /[a-z]+/[x] '=' Atom[e]
Seq(seq) ::= Decl[l] ';' Prog[x]
E ::= Atom
Prog ::= Seq | E

Γ ⊢ e : ?t
----------- (decl)
Γ → Γ[x:?t] ⊢ ?t

Γ ⊢ x : ?r
----------- (seq)
?r
"""

VAR_BY_LOOKUP = r"""
Var(var) ::= /[a-z]+/[r]
Pair ::= Var ',' Var
E ::= Pair | Var

----------- (var)
Γ(r)
"""

HELPER_TOKEN = r"""
Kw(kw) ::= 'fn'
H ::= '=' /[a-z]+/[x]
Ann(ann) ::= H '.' Kw[x]
E ::= Ann

----------- (kw)
'Int'

Γ ⊢ x : ?a
----------- (ann)
?a
"""

OPTIONAL_HELPER = r"""
Num(num) ::= /[0-9]+/[l]
H ::= ':' Num[r] | '!'
Ann(ann) ::= H '.' Num[r]
E ::= Ann

----------- (num)
'Int'

----------- (ann)
r
"""

TWO_READINGS = r"""
Num ::= /[0-9]+/
Nat(nat) ::= /[0-9]+/[x]
Op(op) ::= Sum[x] '*' Atom[e]
Sum ::= Op | Atom
Atom ::= Num | Nat
E ::= Sum

----------- (nat)
'Bool'

Γ ⊢ x : ?a, Γ ⊢ e : ?a
----------- (op)
?a
"""

SETTING = r"""
Ty* ::= Base '->' Ty | Base
Base ::= 'Int'

Var(var) ::= /[a-z]+/[l]
Lam(lam) ::= 'fn' /[a-z]+/[e] '.' E[x]
E ::= Lam | Var

l ∈ Γ
----------- (var)
Γ(l)

Γ[e:?c] ⊢ x : ?b -> 'Int'
----------- (lam)
?c
"""

EFFECT_AT_END = r"""
Var(var) ::= /[a-z]+/[r]
Lam(lam) ::= 'fn' /[a-z]+/[e] '.' Var[r]

----------- (var)
Γ → Γ[r:'Int'] ⊢ 'Int'

Γ[e:?c] ⊢ r : ?a, e ∈ Γ
----------- (lam)
'Bool'
"""

SHARED_HELPER = r"""
Num(num) ::= /[0-9]+/[n]
H ::= ':' Num[e]
A(ra) ::= '<' H '>'
B(rb) ::= '<' H '!'
E ::= A | B

----------- (num)
'Int'

----------- (ra)
'Int'

Γ ⊢ e : 'Int'
----------- (rb)
'Bool'
"""

OPERATORS = r"""
Var(var) ::= /[a-z]+/[x]
Num(num) ::= /[0-9]+/[n]
Kw(kw) ::= 'true'
Atom ::= Var | Num | Kw
Op(op) ::= Sum[l] '+' Atom[r]
Sum ::= Op | Atom
Chk(chk) ::= Sum '!' Atom[r]
Pair ::= Sum ',' Sum
E ::= Chk | Pair | Sum

x ∈ Γ
----------- (var)
Γ(x)

----------- (num)
'Int'

----------- (kw)
'Bool'

Γ ⊢ l : ?a, Γ ⊢ r : ?a
----------- (op)
?a

Γ ⊢ r : 'Bool'
----------- (chk)
'Int'
"""

# (grammar, context, input, the root types the rules give; empty: not typed)
CASES = [
    # The lambda calculus: settings, arrows, one caller variable per tree.
    (LAM, [("f", "Int -> Bool")], "f @ 1", ["Bool"]),
    (LAM, [("f", "Int -> Bool")], "f @ f", []),
    (LAM, [], "fn x . x", ["Ty(?a, ?a)"]),
    (LAM, [("f", "Int -> Bool")], "fn x . f @ x", ["Ty(Int, Bool)"]),
    (LAM, [], "( fn x . x ) @ 1", ["Int"]),
    (LAM, [], "fn x . x @ 1", ["Ty(Ty(Int, ?b), ?b)"]),
    (LAM, [("g", "?p")], "g @ g", []),
    (LAM, [("g", "?p")], "g @ 1", ["?b"]),
    # Names are looked up exactly, also for the last token.
    (LAM, [("ab", "Int")], "a", []),
    # Seq's x is its own Prog child, not the x of the Decl's rule.
    (LET, [], "let a = 2 ; 1", ["1"]),
    # A name used only in Γ(r) is still looked up.
    (VAR_BY_LOOKUP, [("b", "?q")], "b", ["?q"]),
    (VAR_BY_LOOKUP, [("a", "?p"), ("b", "?q")], "a , b", ["Pair(?p, ?q)"]),
    # x is first reached inside H, at a token: not a node, so no type.
    (HELPER_TOKEN, [], "= a . fn", []),
    # H's second alternative holds no binding; r is then Ann's own Num.
    (OPTIONAL_HELPER, [], "! . 1", ["Int"]),
    # Only the reading with Nat on both sides types.
    (TWO_READINGS, [], "2 * 1", ["Bool"]),
    # The setting's ?c is the rule's own ?c.
    (SETTING, [], "fn b . b", ["Ty(?b, Int)"]),
    # A complete input: the last token's node extends the context too.
    (EFFECT_AT_END, [], "fn a . a", ["Bool"]),
    # B needs e although A, predicted at the same place first, does not.
    (SHARED_HELPER, [], "< : 1 !", ["Bool"]),
    # The unbound Sum's equation ?p = Int meets Chk's ?p = Bool.
    (OPERATORS, [("a", "?p")], "a + 1 ! a", []),
    (OPERATORS, [("a", "?p")], "a + 1 ! true", ["Int"]),
    # A rule-less node: its children's equations hold together.
    (OPERATORS, [("a", "?p")], "a + 1 , a + true", []),
    (OPERATORS, [("a", "?p")], "a + 1 , 1 + a", ["Pair(Int, Int)"]),
]


class TypingOracle(unittest.TestCase):
    def test_pinned_cases(self):
        for grammar, ctx, text, expected in CASES:
            with self.subTest(input=text, grammar=grammar.split("\n")[1]):
                checker = oracle.Checker(tavrel, grammar, ctx)
                finding = checker.check(text)
                self.assertEqual(checker.last.root_types(), expected,
                                 "the rules give another verdict than pinned")
                if finding:
                    self.fail(finding.describe())

    def test_generated_grammars(self):
        report = oracle.run(tavrel, SEED, GRAMMARS, INPUTS_PER_GRAMMAR)
        # The generator must keep producing usable, checkable cases.
        self.assertLess(report.refused, GRAMMARS // 10, report.refusals)
        self.assertGreater(report.typed, report.inputs // 10, report.summary())
        if report.findings:
            shown = []
            for kind in oracle.KINDS:
                found = [f for f in report.findings if f.kind == kind]
                if found:
                    smallest = min(found, key=lambda f: (len(f.case.grammar), len(f.case.input)))
                    shown.append(oracle.shrink(tavrel, smallest).describe())
            self.fail(report.summary() + "\n\nthe smallest of each kind, shrunk:\n\n"
                      + "\n\n".join(shown))


if __name__ == "__main__":
    unittest.main()
