"""Typed verdicts on small languages where a reading's typing depends on
which part a binding names, on readings the parser must keep apart, and on
variables shared across a tree. Each row gives the verdict the typing rules
give: "typed" with its root type, or not typed (dead or live)."""

import unittest

from tavrel import Synthesizer

TYPES = "Ty* ::= Base '->' Ty | Base\nBase ::= 'Int' | 'Bool'\n\n"
NUM_LIT = "Num(num) ::= /[0-9]+/[n]\nLit(lit) ::= 'true'\n"
AXIOMS = "\n----------- (num)\n'Int'\n\n----------- (lit)\n'Bool'\n"


def eq_sums(eq_name, recursion="left"):
    """`eq` over sums of numbers and `true`; `eq` names its operand `eq_name`,
    which may be the name `add` gives its right operand."""
    add = ("Add(add) ::= Sum[l] '+' Atom[r]\n" if recursion == "left" else "Add(add) ::= Atom[l] '+' Sum[r]\n")
    return (TYPES + NUM_LIT + "Atom ::= Num | Lit\n" + add + "Sum ::= Add | Atom\n"
            f"Eq(eq) ::= 'eq' Sum[{eq_name}]\n" + AXIOMS +
            "\nΓ ⊢ l : 'Int', Γ ⊢ r : 'Int'\n----------- (add)\n'Int'\n"
            f"\nΓ ⊢ {eq_name} : 'Int'\n----------- (eq)\n'Bool'\n")


# Three rule levels reusing the name r: neg wraps an add, eq wraps a neg.
THREE_LEVELS = (TYPES + NUM_LIT + "Atom ::= Num | Lit\nAdd(add) ::= Sum[r] '+' Atom[e]\nSum ::= Add | Atom\n"
                "Neg(neg) ::= 'neg' Sum[r]\nEq(eq) ::= 'eq' Neg[r]\n" + AXIOMS +
                "\nΓ ⊢ r : 'Int', Γ ⊢ e : 'Int'\n----------- (add)\n'Int'\n"
                "\nΓ ⊢ r : 'Int'\n----------- (neg)\n'Int'\n"
                "\nΓ ⊢ r : 'Int'\n----------- (eq)\n'Bool'\n")

ILL_SUMS = ["eq 1 + true", "eq 1 + 2 + true", "eq 1 + 2 + 3 + true", "eq true + 1 + 2", "eq 1 + true + 2"]
WELL_SUMS = ["eq 1", "eq 1 + 2", "eq 1 + 2 + 3", "eq 1 + 2 + 3 + 4"]

LAMBDA = (TYPES + NUM_LIT + "Var(var) ::= /[a-z]+/[x]\nAtom ::= Num | Lit | Var | '(' E ')'\n"
          "Lam(lam) ::= 'fn' /[a-z]+/[x] '.' E[e]\nApp(app) ::= E[l] '@' Atom[r]\nNot(not) ::= 'not' Atom[e]\n"
          "E ::= Atom | Lam | App | Not\n" + AXIOMS +
          "\nx ∈ Γ\n----------- (var)\nΓ(x)\n"
          "\nΓ[x:?a] ⊢ e : ?b\n----------- (lam)\n?a -> ?b\n"
          "\nΓ ⊢ l : ?a -> ?b, Γ ⊢ r : ?a\n----------- (app)\n?b\n"
          "\nΓ ⊢ e : 'Bool'\n----------- (not)\n'Bool'\n")


def inc_not(productions, rules=""):
    """`inc` and `not` of a context name, under more productions and rules."""
    return (TYPES + "Var(var) ::= /[a-z]+/[x]\nInc(inc) ::= 'inc' Var[e]\nNot(not) ::= 'not' Var[e]\n" + productions +
            "\n----------- (var)\nΓ(x)\n"
            "\nΓ ⊢ e : 'Int'\n----------- (inc)\n'Int'\n"
            "\nΓ ⊢ e : 'Bool'\n----------- (not)\n'Bool'\n" + rules)


P_OVER_ARG = ("Arg ::= Not | Var\nP(p) ::= Inc ',' Arg[r]\n", "\nΓ ⊢ r : ?t\n----------- (p)\n?t\n")
LIST = TYPES + "Y ::= /[a-z]+/\nL ::= L ',' Y[y] | Y[y]\nS(s) ::= L\n\n----------- (s)\nΓ(y)\n"

# (grammar, context, input, root type when typed, None when not typed)
CASES = [
    # A part bound in a rule nested below is no part of the enclosing rule.
    *[(eq_sums(name, rec), [], text, None) for name in ("r", "x", "l") for rec in ("left", "right")
      for text in ILL_SUMS],
    *[(eq_sums(name, rec), [], text, "Bool") for name in ("r", "x", "l") for rec in ("left", "right")
      for text in WELL_SUMS],
    *[(THREE_LEVELS, [], "eq neg " + text[3:], None) for text in ILL_SUMS],
    *[(THREE_LEVELS, [], "eq neg " + text[3:], "Bool") for text in WELL_SUMS],
    (TYPES + NUM_LIT + "Neg(neg) ::= 'neg' Num[r]\nAdd(add) ::= Neg '+' Lit[r]\n" + AXIOMS +
     "\nΓ ⊢ r : 'Int'\n----------- (neg)\n'Int'\n\nΓ ⊢ r : 'Int'\n----------- (add)\n'Int'\n", [], "neg 1 + true",
     None),
    (TYPES + NUM_LIT + "Neg(neg) ::= 'neg' Lit[r]\nAdd(add) ::= Neg '+' Num[r]\n" + AXIOMS +
     "\nΓ ⊢ r : 'Bool'\n----------- (neg)\n'Int'\n\nΓ ⊢ r : 'Int'\n----------- (add)\n'Int'\n", [], "neg true + 1",
     "Int"),
    (TYPES + NUM_LIT + "Atom ::= Num | Lit\nDecl(decl) ::= 'def' /[a-z]+/[x] '=' Atom\n"
     "Block(block) ::= Decl ';' Atom[x]\n" + AXIOMS +
     "\n----------- (decl)\nΓ → Γ[x:'Int'] ⊢ 'Int'\n\nΓ ⊢ x : ?b\n----------- (block)\n?b\n", [], "def f = 1 ; true",
     "Bool"),
    # One child's items serve parents that need different bindings of it.
    (TYPES + NUM_LIT + "C1(c1) ::= G1 '&' Num\nG1 ::= C1 | 'sel' G2[x]\nG2 ::= G1 | Lit\nC3(c3) ::= G2 '^' Num\n" +
     AXIOMS + "\nΓ ⊢ x : ?a\n----------- (c1)\n?a\n\n----------- (c3)\n'Int'\n", [], "sel true & 1 ^ 1", "Int"),
    # A child reading through which no binding runs is a reading all the same.
    (TYPES + NUM_LIT + "Arg ::= Num | 'box' Lit[r]\nUse(use) ::= Num[r] '+' Arg[x]\n" + AXIOMS +
     "\nΓ ⊢ r : 'Int', Γ ⊢ x : 'Int'\n----------- (use)\n'Int'\n", [], "1 + 2", "Int"),
    # A name used only in a context lookup is looked up.
    (TYPES + NUM_LIT + "Var(var) ::= /[a-z]+/[x]\nAtom ::= Num | Var\nNeg(neg) ::= 'neg' Atom[e]\n" + AXIOMS +
     "\n----------- (var)\nΓ(x)\n\nΓ ⊢ e : 'Int'\n----------- (neg)\n'Int'\n", [("a", "Int")], "neg a", "Int"),
    # Two child nodes over one span: the one that types is kept too.
    (TYPES + "A(a) ::= 'x'\nB(b) ::= 'x'\nE ::= A | B\nP(p) ::= E[e] '!'\n"
     "\n----------- (a)\n'Int'\n\n----------- (b)\n'Bool'\n\nΓ ⊢ e : 'Bool'\n----------- (p)\n'Bool'\n", [], "x !",
     "Bool"),
    # A binder's type variable is the rule's own, in the body and in the
    # rule's conclusion.
    (LAMBDA, [], "( fn y . not y ) @ 1", None),
    (LAMBDA, [], "( fn y . not y ) @ true", "Bool"),
    (LAMBDA, [], "fn y . not y", "Ty(Bool, Bool)"),
    (LAMBDA, [], "fn y . y", "Ty(?a, ?a)"),
    # A rule-less node over children that bind one context variable apart.
    (inc_not("Pair ::= Inc ',' Not\n"), [("c", "?p")], "inc c , not c", None),
    (inc_not("Pair ::= Inc ',' Inc\n"), [("c", "?p")], "inc c , inc c", "Pair(Int, Int)"),
    # Equations of a child that no binding names still count.
    (inc_not(*P_OVER_ARG), [("c", "?p")], "inc c , not c", None),
    (inc_not(*P_OVER_ARG), [("c", "?p")], "inc c , c", "Int"),
    # The part a binding names in a list is the first its routes reach in
    # reading order (the routes stop at three levels of the list).
    (LIST, [("a", "Int"), ("b", "Bool"), ("c", "Int -> Int")], "a , b", "Int"),
    (LIST, [("a", "Int"), ("b", "Bool"), ("c", "Int -> Int")], "a , b , c", "Ty(Int, Int)"),
    # A setting does not reach a part inside a helper nonterminal, so its
    # premise cannot hold there.
    (TYPES + "Var(var) ::= /[a-z]+/[x]\nBody ::= Var[e]\nLam(lam) ::= 'fn' /[a-z]+/[x] '.' Body\n"
     "\nx ∈ Γ\n----------- (var)\nΓ(x)\n\nΓ[x:'Int'] ⊢ e : ?b\n----------- (lam)\n?b\n", [("y", "Bool")], "fn y . y",
     None),
    (TYPES + "Var(var) ::= /[a-z]+/[x]\nLam(lam) ::= 'fn' /[a-z]+/[x] '.' Var[e]\n"
     "\nx ∈ Γ\n----------- (var)\nΓ(x)\n\nΓ[x:'Int'] ⊢ e : ?b\n----------- (lam)\n?b\n", [("y", "Bool")], "fn y . y",
     "Int"),
    # The last token names what it says, not a longer name it begins.
    (TYPES + "Var(var) ::= /[a-z]+/[x]\n\nx ∈ Γ\n----------- (var)\nΓ(x)\n", [("ab", "Int")], "a", None),
    (TYPES + "Var(var) ::= /[a-z]+/[x]\n\nx ∈ Γ\n----------- (var)\nΓ(x)\n", [("ab", "Int"), ("a", "Bool")], "a",
     "Bool"),
    # The last token's node extends the context of what its parent reads.
    (TYPES + "Var(var) ::= /[a-z]+/[r]\nLam(lam) ::= 'fn' /[a-z]+/[e] '.' Var[r]\n"
     "\n----------- (var)\nΓ → Γ[r:'Int'] ⊢ 'Int'\n\nΓ[e:?c] ⊢ r : ?a, e ∈ Γ\n----------- (lam)\n'Bool'\n", [],
     "fn a . a", "Bool"),
]


class TypedVerdicts(unittest.TestCase):
    def test_cases(self):
        for grammar, ctx, text, root_type in CASES:
            with self.subTest(input=text, grammar=grammar):
                s = Synthesizer(grammar, text)
                for name, ty in ctx:
                    s.add_to_ctx(name, ty)
                status = s.status()
                if root_type is None:
                    self.assertNotEqual(status, "typed")
                    self.assertIsNone(s.root_type())
                else:
                    self.assertEqual((status, str(s.root_type())), ("typed", root_type))

    def test_prefix_of_an_ill_typed_sum_is_not_dead_too_early(self):
        # Before `true` arrives the sum can still be completed into a typed one.
        s = Synthesizer(eq_sums("r"), "")
        statuses = []
        for token in ["eq", " 1", " +", " 2", " +", " true"]:
            try:
                s.feed(token)
            except RuntimeError:
                pass
            statuses.append(s.status())
        self.assertEqual(statuses, ["live", "typed", "live", "typed", "live", "dead"])


if __name__ == "__main__":
    unittest.main()
