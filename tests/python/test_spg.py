"""SPG: loading, building, writing back, inspection and tokenizing."""

import threading
import unittest

import tavrel
from tavrel import SPG

from common_fixtures import error_on_thread
from grammar_fixtures import ARITH, TYPED_LANGUAGE


def structure(g):
    """Everything SPG shows about a grammar, in a comparable form."""
    prods = {}
    for nt in g.nonterminals():
        try:
            prods[nt] = [repr(p) for p in g.productions(nt)]
        except ValueError:
            prods[nt] = None
    return (g.nonterminals(), g.start, g.specials(), sorted(g.rule_names()),
            {nt: g.nt_rule(nt) for nt in g.nonterminals()}, prods, g.rewrites())


class ErrorAssertions(unittest.TestCase):
    def assertRaisesExactly(self, exc_type, message, fn, *args, note=None, **kwargs):
        with self.assertRaises(exc_type) as cm:
            fn(*args, **kwargs)
        if message is not None:
            self.assertEqual(str(cm.exception), message)
        notes = getattr(cm.exception, "__notes__", None)
        if note is None:
            self.assertFalse(notes)
        else:
            self.assertEqual(notes, [f"while processing '{note}'"])
        return cm.exception


class ClassSurface(unittest.TestCase):
    def test_member_order(self):
        methods = [n for n, v in vars(SPG).items() if not n.startswith("__") and n != "start"]
        self.assertEqual(methods, ["build", "source", "nonterminals", "productions", "nt_rule", "rule_names",
                                   "is_transparent", "specials", "tokenize", "parse_type", "show", "normalize",
                                   "unify", "unify_modulo", "rewrites", "completeness", "signature", "ir"])

    def test_default_repr_and_read_only(self):
        g = SPG(ARITH)
        self.assertTrue(repr(g).startswith("<builtins.SPG object at "))
        with self.assertRaises(AttributeError):
            g.start = "Expr"
        with self.assertRaises(AttributeError):
            g.foo = 1


class Threads(unittest.TestCase):
    def test_objects_stay_on_their_thread(self):
        g = SPG(ARITH)
        prod = g.productions("Expr")[0]
        objects = [
            (lambda: g.nonterminals(), "grammar::PyGrammar"),
            (lambda: g.start, "grammar::PyGrammar"),
            (lambda: prod.rhs, "grammar::PyProduction"),
            (lambda: prod.rhs[0].kind, "grammar::PyProduction"),
            (lambda: repr(g.tokenize("1")[0]), "grammar::PyGrammar"),
        ]
        sym, seg = prod.rhs[0], g.tokenize("1")[0]
        objects += [(lambda: sym.is_terminal(), "grammar::PySymbol"), (lambda: seg.len, "grammar::PySegment"),
                    (lambda: repr(seg), "grammar::PySegment")]
        for fn, path in objects:
            with self.subTest(path):
                e = error_on_thread(fn)
                self.assertNotIsInstance(e, Exception)
                self.assertEqual(type(e).__name__, "PanicException")
                self.assertIn(f"tavrel::ffi::python::{path} is unsendable, but sent to another thread", str(e))
        # A grammar made on another thread works there and is refused here;
        # it is freed on its own thread.
        made, used, seen = {}, threading.Event(), []

        def owner():
            made["g"] = SPG.build([("A", None, [[("lit", "a", None)]])])
            seen.append(made["g"].nonterminals())
            made["ready"] = True
            used.wait()
            made.clear()

        th = threading.Thread(target=owner)
        th.start()
        while "ready" not in made:
            threading.Event().wait(0.001)
        try:
            with self.assertRaises(BaseException) as cm:
                made["g"].nonterminals()
            self.assertIn("tavrel::ffi::python::grammar::PyGrammar is unsendable", str(cm.exception))
        finally:
            used.set()
            th.join()
        self.assertEqual(seen, [["A"]])


class Load(ErrorAssertions):
    def test_arith(self):
        g = SPG(ARITH)
        self.assertEqual(g.nonterminals(), ["Expr", "Term"])
        self.assertEqual(g.start, "Term")
        self.assertEqual(g.specials(), ["+", "(", ")"])
        self.assertEqual(g.rule_names(), [])
        self.assertEqual(g.rewrites(), [])
        self.assertEqual(g.source(), "// --- Productions ---\nExpr ::= Term '+' Expr | Term\n"
                                     "Term ::= /[0-9][0-9]*/ | '(' Expr ')'\n\n")

    def test_load_errors(self):
        cases = [
            ("S ::= 'a", "Unclosed quotes in grammar rule: 'a"),
            ('S ::= "a b', 'Unclosed quotes in grammar rule: "a b'),
            ("S ::= a]", "Malformed binding in token 'a]': missing '['"),
            ("S ::= /(/", "regex parse error at offset 1: unclosed group: '(' without a matching ')'"),
            ("S ::= /[/", "regex parse error at offset 1: unclosed character class"),
            ("T* ::= 'int'\nU* ::= 'bool'", "two type fragments: T, U"),
            ("A(r) ::= 'a'\nA(s) ::= 'b'\n\n--- (r)\n?a\n\n--- (s)\n?a",
             "Conflicting typing rules for nonterminal A: r vs s"),
            ("S ::= 'a'\n\nx ⇝", "malformed rewrite rule: 'x ⇝'"),
            ("S ::= 'a'\n\nΓ ⊢ x : ?a\n---- (r\n?a", "Typing rule has no name"),
            ("S ::= 'a'\n\n--- (r)\n'x", "unterminated literal in ''x'"),
        ]
        for source, message in cases:
            with self.subTest(source=source):
                self.assertRaisesExactly(ValueError, "grammar load error: " + message, SPG, source)

    def test_argument_errors(self):
        self.assertRaisesExactly(TypeError, None, SPG)
        self.assertRaisesExactly(TypeError, None, SPG, 1, note="source")
        self.assertRaisesExactly(TypeError, None, SPG, b"S ::= 'a'", note="source")
        self.assertRaisesExactly(TypeError, None, SPG, "S ::= 'a'", "extra")
        self.assertEqual(SPG(source="S ::= 'a'").nonterminals(), ["S"])

    def test_layout(self):
        g = SPG("A ::= 'a'\nB ::= A 'b'\nA ::= 'c'")
        self.assertEqual((g.start, g.nonterminals(), len(g.productions("A"))), ("B", ["A", "B"], 2))
        g = SPG("E ::= E '+' T\r\n  | T\r\n// note\n  | '(' E ')'\n \nT ::= 'x'")
        self.assertEqual(len(g.productions("E")), 3)
        self.assertEqual(g.start, "T")
        g = SPG("T* ::= 'int'\nT* ::= 'bool'")
        self.assertEqual((g.nonterminals(), len(g.productions("T"))), (["T"], 2))
        empty = SPG("")
        self.assertEqual((empty.start, empty.nonterminals(), empty.specials(), empty.source()),
                         (None, [], [], "// --- Productions ---\n\n"))

    def test_rule_only_nonterminal(self):
        g = SPG("A(r) ::=\n\n--- (r)\n?a")
        self.assertEqual(g.nonterminals(), ["A"])
        self.assertEqual(g.start, "A")
        self.assertEqual(g.nt_rule("A"), "r")
        self.assertFalse(g.is_transparent("A"))
        self.assertRaisesExactly(ValueError, "unknown nonterminal: A", g.productions, "A")


class TypedLanguage(unittest.TestCase):
    def setUp(self):
        self.g = SPG(TYPED_LANGUAGE)

    def test_inspection(self):
        g = self.g
        self.assertEqual(g.nonterminals(), ["Stmt", "Expr", "Arg", "Atom", "Lit", "Ident", "Ty", "Prog"])
        self.assertEqual(g.start, "Prog")
        self.assertEqual(g.specials(), ["let", ":", "=", ";", "print", "(", ")", "true", "false", "int", "bool",
                                        "->"])
        self.assertEqual(sorted(g.rule_names()), ["app", "letstmt", "lit", "var"])
        self.assertEqual({nt: g.nt_rule(nt) for nt in g.nonterminals()},
                         {"Stmt": "letstmt", "Expr": "app", "Arg": None, "Atom": "var", "Lit": "lit",
                          "Ident": None, "Ty": None, "Prog": None})
        self.assertEqual([repr(p) for p in g.productions("Stmt")], [
            "Production(terminallet nonterminal[x]Ident terminal: nonterminal[t]Ty terminal= nonterminal[v]Expr "
            "terminal;)",
            "Production(terminalprint nonterminal[v]Expr terminal;)"])
        self.assertEqual([repr(p) for p in g.productions("Lit")],
                         ["Production(terminal[n][0-9][0-9]*)", "Production(terminal[b]true)",
                          "Production(terminal[b]false)"])
        self.assertEqual([repr(p) for p in g.productions("Ty")],
                         ["Production(terminalint)", "Production(terminalbool)",
                          "Production(nonterminalTy terminal-> nonterminalTy)",
                          "Production(terminal\\( nonterminalTy terminal\\))"])

    def test_is_transparent(self):
        cases = {
            "Arg": True,      # every alternative passes its one child through
            "Atom": False,    # bound to a rule
            "Expr": False,
            "Prog": False,    # one alternative has two children
            "Ty": False,
            "Ident": False,   # no nonterminal child
            "Nope": False,    # no such nonterminal
            "": False,
        }
        for nt, want in cases.items():
            with self.subTest(nt=nt):
                self.assertIs(self.g.is_transparent(nt), want)

    def test_source_round_trip(self):
        text = self.g.source()
        self.assertTrue(text.startswith("// --- Productions ---\nStmt(letstmt) ::= 'let' Ident[x] ':' Ty[t] '='"))
        self.assertIn("Ty* ::= 'int' | 'bool' | Ty '->' Ty | '(' Ty ')'\n", text)
        self.assertIn("// --- Rules ---\n", text)
        again = SPG(text)
        self.assertEqual(structure(again), structure(self.g))
        self.assertEqual(again.source(), text)

    def test_tokenize(self):
        segs = self.g.tokenize("let x1 : int->bool = f (x);")
        self.assertEqual([s.text for s in segs], ["let", "x1", ":", "int", "->", "bool", "=", "f", "(", "x", ")",
                                                  ";"])
        self.assertEqual([s.index for s in segs], list(range(len(segs))))
        self.assertEqual([(s.start, s.end) for s in segs[:5]], [(0, 3), (4, 6), (7, 8), (9, 12), (12, 14)])
        # A literal inside a longer word is not cut out of it.
        self.assertEqual([s.text for s in self.g.tokenize("letter print")], ["letter", "print"])


class Build(ErrorAssertions):
    def test_equivalent_to_load(self):
        built = SPG.build(
            [("Expr", None, [[("nt", "Term", None), ("lit", "+", None), ("nt", "Expr", None)], [("nt", "Term", None)]]),
             ("Term", None, [[("re", "[0-9]+", None)], [("lit", "(", None), ("nt", "Expr", None), ("lit", ")", None)]])])
        self.assertEqual(structure(built), structure(SPG(ARITH)))
        self.assertEqual(built.source(), SPG(ARITH).source())

    def test_rules_start_and_ty(self):
        g = SPG.build(
            productions=[("A", "r", [[("nt", "B", "x")]]), ("B", None, [[("lit", "b", None)]])],
            rules=[("r", "Γ ⊢ x : ?t", "?t")],
            start="A", ty="Nothing")
        self.assertEqual(g.start, "A")
        self.assertEqual(g.nt_rule("A"), "r")
        self.assertEqual(g.rule_names(), ["r"])
        self.assertIn("Γ ⊢ x : ?t\n-------------------- (r)\n?t", g.source())

    def test_start_default(self):
        a, b = ("A", None, [[("lit", "a", None)]]), ("B", None, [[("lit", "b", None)]])
        self.assertEqual(SPG.build([a, b]).start, "B")
        self.assertEqual(SPG.build([a, b, a]).start, "A")  # the last record, even a repeated name
        self.assertEqual(SPG.build([a, b], start=None).start, "B")
        empty = SPG.build([])
        self.assertEqual((empty.start, empty.nonterminals(), empty.rule_names()), (None, [], []))

    def test_rule_binding_only_entry(self):
        g = SPG.build([("A", "r", [])], rules=[("r", "", "?a")])
        self.assertEqual(g.nonterminals(), ["A"])
        self.assertEqual(g.nt_rule("A"), "r")
        self.assertFalse(g.is_transparent("A"))
        self.assertRaisesExactly(ValueError, "unknown nonterminal: A", g.productions, "A")

    def test_bad_pattern_becomes_literal(self):
        g = SPG.build([("S", None, [[("re", "(", None)], [("re", "a[", "x")]])])
        self.assertEqual([repr(p) for p in g.productions("S")],
                         ["Production(terminal\\()", "Production(terminal[x]a\\[)"])
        self.assertEqual(g.specials(), [])  # a pattern is no special, even a literal one

    def test_same_rule_twice(self):
        g = SPG.build([("A", "r", [[("lit", "a", None)]]), ("A", "r", [[("lit", "b", None)]])],
                      rules=[("r", "", "?a"), ("r", "", "?b")])
        self.assertEqual(g.rule_names(), ["r"])
        self.assertEqual(len(g.productions("A")), 2)
        self.assertIn("-------------------- (r)\n?b\n", g.source())  # the later rule replaces the earlier

    def test_errors_in_order(self):
        ok_prod = ("A", None, [[("lit", "a", None)]])
        cases = [
            # Kinds are checked for every production before any rule.
            (dict(productions=[ok_prod, ("B", None, [[("NT", "A", None)]])], rules=[("r", "Γ ⊢ e", "?a")]),
             "unknown symbol kind 'NT' (nt | lit | re)"),
            (dict(productions=[("B", None, [[("nt", "A", None)], [("", "A", None)]])]),
             "unknown symbol kind '' (nt | lit | re)"),
            (dict(productions=[ok_prod], rules=[("r", "Γ ⊢ e", "?a")]),
             "rule error: invalid ascription: expected 'term : type', got 'e'"),
            (dict(productions=[ok_prod], rules=[("ok", "", "?a"), ("r", "", "?")]),
             "rule error: empty hole in '?'"),
            (dict(productions=[("A", "r", [[("lit", "a", None)]]), ("A", "s", [[("lit", "b", None)]])]),
             "grammar build error: Conflicting typing rules for nonterminal A: r vs s"),
        ]
        for kwargs, message in cases:
            with self.subTest(message):
                self.assertRaisesExactly(ValueError, message, SPG.build, **kwargs)

    def test_conversion_errors(self):
        ok = [("A", None, [[("lit", "a", None)]])]
        record_len = "expected tuple of length 3, but got tuple of length 2"
        cases = [
            (TypeError, None, dict(productions=ok, rules=None), "rules"),
            (TypeError, None, dict(productions=ok, rewrites=None), "rewrites"),
            (TypeError, None, dict(productions="A ::= 'a'"), "productions"),
            (TypeError, None, dict(productions=[("A", None, ["'a'"])]), "productions"),
            (ValueError, record_len, dict(productions=[("A", None, [[("lit", "a")]])]), "productions"),
            (TypeError, None, dict(productions=[["A", None, []]]), "productions"),
            (TypeError, None, dict(productions=[(None, None, [])]), "productions"),
            (TypeError, None, dict(productions=[("A", None, [[(None, "a", None)]])]), "productions"),
            (TypeError, None, dict(productions=[("A", None, [[("lit", None, None)]])]), "productions"),
            (TypeError, None, dict(productions=ok, rules=[("r", None, "?a")]), "rules"),
            (ValueError, record_len, dict(productions=ok, rules=[("r", "?a")]), "rules"),
            (TypeError, None, dict(productions=ok, rewrites=[("a", None)]), "rewrites"),
            (ValueError, "expected tuple of length 2, but got tuple of length 3",
             dict(productions=ok, rewrites=[("a", "b", "c")]), "rewrites"),
            (TypeError, None, dict(productions=ok, start=3), "start"),
            (TypeError, None, dict(productions=ok, ty=b"T"), "ty"),
            (TypeError, None, dict(productions={("A", None, ())}), "productions"),
        ]
        for exc, message, kwargs, param in cases:
            with self.subTest(kwargs=kwargs):
                self.assertRaisesExactly(exc, message, SPG.build, **kwargs, note=param)
        # A conversion error comes before a bad kind in an earlier argument.
        self.assertRaisesExactly(TypeError, None, SPG.build, [("A", None, [[("x", "a", None)]])], None,
                                 note="rules")
        self.assertRaisesExactly(TypeError, None, SPG.build)
        self.assertRaisesExactly(TypeError, None, SPG.build, ok, nope=1)

    def test_sequences_and_subclasses(self):
        class Name(str):
            pass

        class Rec(tuple):
            pass

        g = SPG.build(((Name("A"), None, ((Rec(("lit", "a", Name("x"))),),)),), rules=(), rewrites=())
        self.assertEqual(repr(g.productions("A")[0]), "Production(terminal[x]a)")


class Inspection(ErrorAssertions):
    def setUp(self):
        self.g = SPG(ARITH)

    def test_unknown_names(self):
        for nt in ["Nope", "", "expr", "Expr ", "\x00"]:
            with self.subTest(nt=nt):
                self.assertIsNone(self.g.nt_rule(nt))
                self.assertFalse(self.g.is_transparent(nt))
                self.assertRaisesExactly(ValueError, f"unknown nonterminal: {nt}", self.g.productions, nt)

    def test_results_are_copies(self):
        names = self.g.nonterminals()
        names.append("X")
        self.g.specials().clear()
        self.assertEqual(self.g.nonterminals(), ["Expr", "Term"])
        self.assertEqual(self.g.specials(), ["+", "(", ")"])
        self.assertIsNot(self.g.productions("Expr"), self.g.productions("Expr"))

    def test_tokenize_leaves_the_grammar_alone(self):
        before = (self.g.specials(), self.g.source())
        self.assertEqual(self.g.tokenize(""), [])
        self.assertEqual(self.g.tokenize("   \n\t"), [])
        segs = self.g.tokenize("12+(3 +4)")
        self.assertEqual([s.text for s in segs], ["12", "+", "(", "3", "+", "4", ")"])
        self.assertEqual((self.g.specials(), self.g.source()), before)

    def test_tokenize_argument_errors(self):
        self.assertRaisesExactly(TypeError, None, self.g.tokenize, None, note="input")
        self.assertRaisesExactly(TypeError, None, self.g.tokenize)
        self.assertRaisesExactly(UnicodeEncodeError, None, self.g.tokenize, "a\udfff", note="input")
        self.assertEqual([s.text for s in self.g.tokenize(input="1+2")], ["1", "+", "2"])


class HostileInput(ErrorAssertions):
    def test_megabyte_specification(self):
        lines = [f"N{i} ::= 'k{i}' N{i + 1} | /[a-z]+/[x{i}] | ε" for i in range(25000)]
        text = "// generated\n" + "\n".join(lines) + "\n"
        self.assertGreater(len(text), 1_000_000)
        g = SPG(text)
        self.assertEqual(len(g.nonterminals()), 25000)  # N25000 is only referenced
        self.assertEqual(g.start, "N24999")
        self.assertEqual(len(g.specials()), 25000)
        self.assertEqual(len(g.productions("N24999")), 3)
        again = SPG(g.source())
        self.assertEqual(again.nonterminals(), g.nonterminals())

    def test_hundred_thousand_alternatives(self):
        g = SPG("S ::= " + " | ".join(f"'k{i}'" for i in range(100_000)))
        prods = g.productions("S")
        self.assertEqual(len(prods), 100_000)
        self.assertEqual(repr(prods[-1]), "Production(terminalk99999)")
        self.assertEqual(len(g.specials()), 100_000)
        self.assertEqual([s.text for s in g.tokenize("k5 k99999 k100000")], ["k5", "k99999", "k100000"])
        g = SPG.build([("S", None, [[("nt", f"A{i}", None)] for i in range(100_000)])])
        self.assertEqual(len(g.productions("S")), 100_000)
        self.assertEqual(len(g.signature()), 1)

    def test_megabyte_terminals(self):
        word = "a" * 1_000_000
        g = SPG(f"S ::= '{word}' /{'b' * 1_000_000}/")
        syms = g.productions("S")[0].rhs
        self.assertEqual((len(syms[0].name), len(syms[1].name)), (1_000_000, 1_000_000))
        self.assertEqual([len(s.text) for s in g.tokenize(word + " " + word[1:])], [1_000_000, 999_999])
        self.assertEqual(SPG(g.source()).source(), g.source())
        g = SPG.build([("S", None, [[("lit", word, None), ("re", "(" * 10_000, "x")]])])
        self.assertEqual(len(g.productions("S")[0].rhs[1].name), 20_000)  # the literal pattern text, escaped

    def test_unbalanced_text(self):
        # Each either loads (the text is a name or an ignored line) or fails
        # with a clear ValueError.
        sources = ["S ::= 'a", 'S ::= "a', "S ::= /a", "S ::= /(/", "S ::= /[a/", "S ::= /a)/", "S ::= (a",
                   "S ::= a)", "S ::= [a", "S ::= a[x", "S ::= a]", "S ::= a[", "S ::= a[]", "S(r ::= a",
                   "S) ::= a", "S ::= 'a' | | 'b'", "::=", " ::= 'a'", "S ::= '''", "S ::= \"'\"'",
                   "S ::= 'a'\n\n--- (r\n?a", "S ::= 'a'\n\n--- (r)\n'x", "S ::= 'a'\n\n--- (r)\nΓ(x",
                   "S ::= 'a'\n\n--- (r)\n?", "S ::= 'a'\n\n⇝ b", "|", "| 'a'\nS ::= 'b'"]
        for source in sources:
            with self.subTest(source=source):
                try:
                    g = SPG(source)
                except ValueError as e:
                    self.assertTrue(str(e).startswith("grammar load error: "))
                else:
                    self.assertIsInstance(g.source(), str)

    def test_nul_bytes(self):
        g = SPG("S ::= 'a\x00b' N\x00[x\x00]\nN\x00 ::= 'c'")
        self.assertEqual(g.nonterminals(), ["S", "N\x00"])
        self.assertEqual(g.specials(), ["a\x00b", "c"])
        self.assertEqual(repr(g.productions("S")[0]), "Production(terminala\x00b nonterminal[x\x00]N\x00)")
        self.assertEqual([s.text for s in g.tokenize("a\x00b c\x00")], ["a\x00b", "c", "\x00"])
        self.assertEqual(SPG(g.source()).nonterminals(), g.nonterminals())
        self.assertRaisesExactly(ValueError, "unknown nonterminal: N", g.productions, "N")

    def test_lone_surrogates(self):
        self.assertRaisesExactly(UnicodeEncodeError, None, SPG, "S ::= '\ud800'", note="source")
        self.assertRaisesExactly(UnicodeEncodeError, None, SPG.build, [("S\udc00", None, [])], note="productions")
        self.assertRaisesExactly(UnicodeEncodeError, None, SPG.build, [], start="\ud800", note="start")
        g = SPG(ARITH)
        for method in (g.productions, g.nt_rule, g.is_transparent, g.tokenize):
            with self.subTest(method.__name__):
                self.assertRaises(UnicodeEncodeError, method, "\udfff")


if __name__ == "__main__":
    unittest.main()
