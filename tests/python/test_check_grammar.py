"""examples/check_grammar.py names each silent slip of a .tav text."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples"))

from check_grammar import check, first_dead_token  # noqa: E402

GOOD = r"""
Ty* ::= 'Int' | 'Bool'

Num(num) ::= /[0-9]+/[n]
Lit(lit) ::= 'true' | 'false'
If(if) ::= 'if' Expr[c] 'then' Expr[t] 'else' Expr[e]
Expr ::= Num | Lit | If

----------- (num)
'Int'

----------- (lit)
'Bool'

Γ ⊢ c : 'Bool', Γ ⊢ t : ?a, Γ ⊢ e : ?a
----------- (if)
?a
"""

IF_LINE = "If(if) ::= 'if' Expr[c] 'then' Expr[t] 'else' Expr[e]"

SLIPS = [
    # (what, old text, new text, a finding must contain)
    ("premises one per line", "Γ ⊢ c : 'Bool', Γ ⊢ t : ?a, Γ ⊢ e : ?a",
     "Γ ⊢ c : 'Bool'\nΓ ⊢ t : ?a\nΓ ⊢ e : ?a", "rule 'if': 3 lines above the bar"),
    (":: typo", "If(if) ::=", "If(if) ::", "'::' without '='"),
    ("undefined name", "Expr ::= Num | Lit | If", "Expr ::= Num | Lit | Iff", "'Iff' has no productions"),
    ("space in literal", "'if' Expr[c]", "'if ' Expr[c]", "with a space in it"),
    ("trailing comment", "Expr ::= Num | Lit | If", "Expr ::= Num | Lit | If // all",
     "a comment after a production"),
    ("rule without block", "(if)\n?a", "(iff)\n?a", "no rule block is named 'if'"),
    ("binding typo", "Γ ⊢ c :", "Γ ⊢ cond :", "speaks of cond"),
    ("alternative lacks a binding", IF_LINE, IF_LINE + " | 'when' Expr[c] 'then' Expr[t]",
     "alternative 2: rule 'if' speaks of e"),
    ("blank line in a production", "Expr ::= Num | Lit | If", "Expr ::= Num\n\n  | Lit | If",
     "a blank line before a '|' line"),
    ("no blank line before the rules", "Expr ::= Num | Lit | If\n\n", "Expr ::= Num | Lit | If\n",
     "a rule follows the productions without a blank line ('----------- (num)')"),
    ("'=' for '::='", "Expr ::= Num", "Expr = Num", "'=' where '::=' was meant? the line is skipped: Expr = Num"),
    ("keyword matched by a pattern", "Lit(lit) ::= 'true' | 'false'", "Lit(lit) ::= 'true' | 'false' | /[a-z]+/",
     "keyword 'then' also matches /[a-z][a-z]*/"),
]


class CheckGrammar(unittest.TestCase):
    def test_a_sound_grammar_gets_only_its_start(self):
        self.assertEqual(check(GOOD), ["start symbol: Expr (the last new left side)"])

    def test_each_slip_is_named(self):
        for what, old, new, expected in SLIPS:
            with self.subTest(what):
                self.assertIn(old, GOOD)
                findings = check(GOOD.replace(old, new))
                self.assertTrue(any(expected in f for f in findings), findings)

    def test_first_dead_token(self):
        cases = [("if true then 1 else 2", None), ("if true thn 1 else 2", "thn"),
                 ("if true then 1 else false", "false"), ("λ", "λ")]
        for source, token in cases:
            with self.subTest(source):
                seg = first_dead_token(GOOD, source)
                self.assertEqual(seg.text if seg else None, token)


if __name__ == "__main__":
    unittest.main()
