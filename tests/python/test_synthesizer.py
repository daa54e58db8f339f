"""Synthesizer: feeding, trial parses, verdicts, the mask, root types and
the Python-side typing context."""

import gc
import os
import random
import re
import sys
import threading
import unittest

import tavrel
from tavrel import SPG, Synthesizer

from common_fixtures import Seq
from synth_fixtures import DECL_USE, LAMBDA, PARENS, TWO_ROOTS, grammar_file, rss_bytes


def raised(fn, *args):
    try:
        fn(*args)
    except BaseException as e:  # noqa: BLE001 - panics are not Exceptions
        return e
    return None



def fed_alone(s, token):
    """Whether try_feed(token) succeeds: what mask must answer for it."""
    try:
        s.try_feed(token)
        return True
    except RuntimeError:
        return False


def render_tree_text(ast):
    """The tree text of a one-nonterminal forest, built from its nodes."""
    out = []
    for i, root in enumerate(ast.roots):
        out.append("\nTree %d:\n" % i)
        stack = [("", root, None, True)]
        while stack:
            prefix, node, terminal, last = stack.pop()
            line = prefix + ("└─ " if last else "├─ ")
            if node is None:
                out.append(line + terminal + "\n")
                continue
            out.append(line + "nt0:EvidenceId(%d)\n" % node.evidence)
            inner = prefix + ("   " if last else "│  ")
            kids = node.children
            for k in reversed(range(len(kids))):
                c = kids[k]
                stack.append((inner, c.node, c.terminal_text() if c.node is None else None, k + 1 == len(kids)))
    return "".join(out)

class ClassSurface(unittest.TestCase):
    # Docstrings, signatures and member order are in test_class_docs.
    def test_no_repr_of_its_own(self):
        self.assertEqual(Synthesizer.__module__, "builtins")
        self.assertNotIn("__repr__", vars(Synthesizer))

    def test_other_thread_is_a_panic(self):
        s = Synthesizer(PARENS)
        out = {}
        th = threading.Thread(target=lambda: out.setdefault("e", raised(s.input)))
        th.start()
        th.join()
        e = out["e"]
        self.assertNotIsInstance(e, Exception)
        self.assertIn("tavrel::ffi::python::typing::PySynthesizer is unsendable, but sent to another thread", str(e))


class Construction(unittest.TestCase):
    def test_bad_spec(self):
        with self.assertRaises(ValueError) as cm:
            Synthesizer("A ::= 'x\n")
        self.assertEqual(str(cm.exception), "failed to load grammar: Unclosed quotes in grammar rule: 'x")

    def test_argument_types(self):
        for call in (lambda: Synthesizer(PARENS, None), lambda: Synthesizer.from_grammar(SPG(PARENS), None)):
            with self.assertRaises(TypeError) as cm:
                call()
            self.assertEqual(cm.exception.__notes__, ["while processing 'input'"])
        with self.assertRaises(TypeError) as cm:
            Synthesizer.from_grammar(PARENS)
        self.assertEqual(cm.exception.__notes__, ["while processing 'grammar'"])

    def test_from_grammar_copies(self):
        g = SPG(PARENS)
        s = Synthesizer.from_grammar(g, input="(x")
        self.assertEqual(s.input(), "(x")
        self.assertEqual(s.status(), "live")
        self.assertEqual(Synthesizer.from_grammar(grammar=g).input(), "")
        self.assertEqual(s.grammar().source(), g.source())

    def test_unparsable_input_fails_late(self):
        s = Synthesizer(PARENS, "x)")
        self.assertEqual(s.status(), "dead")
        self.assertFalse(s.is_complete())
        self.assertIsNone(s.root_type())
        with self.assertRaises(RuntimeError) as cm:
            s.parse()
        self.assertEqual(str(cm.exception), "Parse error: no parse found at input length 2")
        with self.assertRaises(RuntimeError) as cm:
            s.ast()
        self.assertEqual(str(cm.exception), "parse error: Parse error: no parse found at input length 2")
        with self.assertRaises(RuntimeError) as cm:
            s.try_feed("")
        self.assertEqual(str(cm.exception), "try_feed failed: no parse found at input length 2")


class Feeding(unittest.TestCase):
    def test_tree_text(self):
        s = Synthesizer(PARENS)
        self.assertEqual(s.feed("("), "\nTree 0:\n└─ nt0:EvidenceId(0)\n   ├─ (\n   └─ nt0:EvidenceId(0)\n")
        s.feed("x")
        self.assertEqual(s.status(), "live")
        text = "\nTree 0:\n└─ nt0:EvidenceId(2)\n   ├─ (\n   ├─ nt0:EvidenceId(2)\n   │  └─ x\n   └─ )\n"
        self.assertEqual(s.try_feed(")"), text)
        self.assertEqual(s.input(), "(x")
        self.assertEqual(s.feed(")"), text)
        self.assertEqual(s.parse(), text)
        self.assertEqual(s.status(), "typed")
        self.assertTrue(s.is_complete())

    def test_tree_text_of_every_character_width(self):
        # ASCII, Latin-1, other BMP and astral tokens: the text must equal the
        # one built here, whatever width its characters take.
        # Long tokens mix ASCII runs of eight and more with wider characters.
        for token in ["abc", "é", "ÿ", "Ā", "日本", "\u00e9\u65e5", "😀", "a😀é", "abcdefghijklmnopq",
                      "abcdefgh😀ijklmnopqrs日", "é1234567890abcdefé"]:
            with self.subTest(token=token):
                s = Synthesizer("W ::= /\\S+/\nS ::= W W | W\n", token + " " + token)
                eid = s.ast().roots[0].evidence
                inner = s.ast().roots[0].children[0].node.evidence
                want = ("\nTree 0:\n└─ nt1:EvidenceId(%d)\n   ├─ nt0:EvidenceId(%d)\n   │  └─ %s\n"
                        "   └─ nt0:EvidenceId(%d)\n      └─ %s\n" % (eid, inner, token, inner, token))
                self.assertEqual(s.parse(), want)

    def test_large_tree_texts_match_their_forest(self):
        # Millions of characters, which are written in pieces side by side:
        # the text must be the one the forest's nodes give, line by line,
        # in two- and four-byte strs.
        for token in ["x", "\U0001F600"]:
            with self.subTest(token=token):
                s = Synthesizer("L ::= L ',' '%s' | '%s'" % (token, token), token + (" , " + token) * 1_000)
                got = s.parse()
                self.assertGreater(len(got), 2_000_000)
                self.assertEqual(got, render_tree_text(s.ast()))

    def test_oversized_tree_text_is_refused(self):
        # The tree text of a 100,000-deep forest would take tens of gigabytes.
        s = Synthesizer("L ::= L ',' 'x' | 'x'", "x" + " , x" * 100_000)
        with self.assertRaises(RuntimeError) as cm:
            s.parse()
        self.assertEqual(
            str(cm.exception), "Parse error: tree text too large: more than 1073741824 bytes at input length 400001"
        )
        self.assertEqual(s.status(), "dead")
        self.assertFalse(s.is_complete())
        self.assertIsNone(s.root_type())

    def test_tree_text_bound_keeps_the_calls_in_step(self):
        # 15,000 levels pass the text budget: every call refuses alike.
        s = Synthesizer(PARENS, "(" * 15_000 + "x" + ")" * 14_999)
        budget = "tree text too large: more than 1073741824 bytes at input length "
        self.assertEqual(s.mask([")", "x", ""]), [False, False, False])
        with self.assertRaises(RuntimeError) as cm:
            s.try_feed(")")
        self.assertEqual(str(cm.exception), "try_feed failed: " + budget + "30001")
        self.assertEqual(s.status(), "dead")
        with self.assertRaises(RuntimeError) as cm:
            s.feed(")")
        self.assertEqual(str(cm.exception), "Parse error: " + budget + "30001")
        self.assertEqual(s.status(), "dead")
        # An Ast is no text: it is still handed out.
        self.assertEqual(s.ast().roots[0].end, 30001)
        self.assertEqual(s.status(), "dead")
        # Below the budget every call answers as before.
        s.set_input("(" * 2_000 + "x" + ")" * 1_999)
        self.assertEqual(s.status(), "live")
        self.assertEqual(s.mask([")", "x"]), [True, False])
        self.assertTrue(s.try_feed(")").startswith("\nTree 0:\n"))

    def test_oversized_parse_fails_cleanly(self):
        # A right-recursive list makes a node per (start, end) pair.
        s = Synthesizer("L ::= 'x' ',' L | 'x'", "x , " * 10_000 + "x")
        self.assertEqual(s.status(), "dead")

    def test_two_roots(self):
        text = Synthesizer(TWO_ROOTS, "a").parse()
        self.assertTrue(text.startswith("\nTree 0:\n"))
        trees = text.split("\nTree 1:\n")
        self.assertEqual(len(trees), 2)
        self.assertEqual(
            sorted([trees[0][len("\nTree 0:\n"):], trees[1]]),
            [f"└─ nt2:EvidenceId(2)\n   └─ nt{i}:EvidenceId(2)\n      └─ a\n" for i in (0, 1)],
        )

    def test_tokens_join_without_separator(self):
        s = Synthesizer("S ::= /[a-z]+/\n")
        s.feed("a")
        self.assertEqual(s.feed("b"), "\nTree 0:\n└─ nt0:EvidenceId(3)\n   └─ ab\n")
        self.assertEqual(s.input(), "ab")

    def test_failed_feed_keeps_token(self):
        s = Synthesizer(PARENS, "(x")
        with self.assertRaises(RuntimeError) as cm:
            s.feed("(")
        self.assertEqual(str(cm.exception), "Parse error: no parse found at input length 3")
        self.assertEqual(s.input(), "(x(")
        self.assertEqual(s.status(), "dead")
        self.assertEqual(s.mask([")", ""]), [False, False])
        self.assertIsNone(s.set_input("(x"))
        self.assertEqual(s.status(), "live")

    def test_set_input_never_raises(self):
        s = Synthesizer(PARENS)
        s.set_input(")))")
        self.assertEqual(s.input(), ")))")
        s.set_input(input="x")
        self.assertEqual(s.status(), "typed")


class Mask(unittest.TestCase):
    def test_mask_matches_try_feed_and_changes_nothing(self):
        s = Synthesizer(PARENS, "(")
        cands = ["x", "(", ")", "", "x)", "y", "x))"]
        expected = []
        for c in cands:
            try:
                s.try_feed(c)
                expected.append(True)
            except RuntimeError:
                expected.append(False)
        self.assertEqual(expected, [True, True, False, True, True, False, False])
        self.assertEqual(s.mask(cands), expected)
        self.assertEqual(s.mask(tuple(cands)), expected)
        self.assertEqual(s.mask(Seq(cands)), expected)
        self.assertEqual(s.input(), "(")
        self.assertEqual(s.mask([]), [])

    def test_mask_arguments(self):
        s = Synthesizer(PARENS)
        for bad in ("x", {"x"}, 3, ["x", 3]):
            with self.subTest(bad=bad):
                with self.assertRaises(TypeError) as cm:
                    s.mask(bad)
                self.assertEqual(cm.exception.__notes__, ["while processing 'candidates'"])

    def test_typed_mask(self):
        s = Synthesizer(LAMBDA, "let k = 1 in (fn x : Int => x")
        self.assertEqual(s.status(), "live")
        self.assertEqual(s.mask([" k)", " 2)", " x)", " q)", " (fn y : Int => y k))"]), [True, True, False, False, True])
        s.feed(" k)")
        self.assertEqual(s.status(), "typed")
        self.assertEqual(str(s.root_type()), "Int")

    def test_mask_matches_try_feed_on_a_typed_language(self):
        # Whitespace variants, words no terminal scans, partial literals and
        # candidates that merge with the input's last token.
        cands = ["", " ", "\t ", " k)", "k)", "  k )", " 2)", " x)", "@", " @", "#!", " fn", " f", "n",
                 " (fn y : Int => y k))", " Int", ")", " ( k", "=>", "λ"]
        for text in ("let k = 1 in (fn x : Int => x", "let k = 1 in (fn x : In", "let k = 1 in (fn x : Int => x ",
                     "", "((", "let k = 1 in (f"):
            with self.subTest(text=text):
                s = Synthesizer(LAMBDA, text)
                s.status()
                self.assertEqual(s.mask(cands), [fed_alone(s, c) for c in cands])

    def test_a_vocabulary_passed_again(self):
        # A decoder passes the same items at every step; the synthesizer keeps
        # what it made of them. Whatever comes again (the list, a copy, a
        # tuple, the list after an item was replaced, items that are str
        # subclasses) is answered as try_feed answers.
        class Text(str):
            pass

        vocab = ["", " ", "\n", " k", "k", " (", "(", ")", " )", " 1", "1", "2)", " fn", "fn", " x", "x", " Int",
                 " =>", "=>", " let", "@", "λ", " k)", " ( k", Text(" k"), Text("k)")]
        s = Synthesizer(LAMBDA, "let k = 1 in")
        s.status()
        for step in (" fn", " x", " :", " Int", " =>", " x"):
            with self.subTest(input=s.input()):
                expected = [fed_alone(s, c) for c in vocab]
                self.assertEqual(s.mask(vocab), expected)
                self.assertEqual(s.mask(vocab), expected)
                self.assertEqual(s.mask(list(vocab)), expected)
                self.assertEqual(s.mask(tuple(vocab)), expected)
                replaced = vocab[3]
                vocab[3] = " @"
                self.assertEqual(s.mask(vocab), expected[:3] + [False] + expected[4:])
                vocab[3] = replaced
                self.assertEqual(s.mask(vocab), expected)
            self.assertTrue(fed_alone(s, step))
            s.feed(step)

    def test_later_results_as_if_no_mask_ran(self):
        # Two synthesizers take the same steps, one with masks in between;
        # every later result must be the same, evidence ids included.
        cases = [
            (LAMBDA, [("y", "?a -> ?b"), ("n", "Nat")], "let a = n in fn z : Int => (y", " z)",
             [" ", " a", "1", " y", ")", " (y", " fn q : Nat => q", "@", " z))"]),
            (DECL_USE, [("b", "?t")], "let a", " a", [" ", " a", " b", " c", "x", "", "@"]),
        ]
        for spec, ctx, text, token, cands in cases:
            with self.subTest(text=text):
                def run(masks):
                    s = Synthesizer(spec)
                    for name, ty in ctx:
                        s.add_to_ctx(name, ty)
                    s.set_input(text)
                    out = [s.status()]
                    for _ in range(masks):
                        out.append(s.mask(cands))
                    out.append(s.feed(token))
                    ast = s.ast()
                    out.append([(r.nodeid, r.evidence) for r in ast.roots])
                    out.append([ast.type_of(i) for i in range(ast.node_count() + 8)])
                    out.append(str(s.root_type()))
                    out.append(s.try_feed(" "))
                    out.append(s.parse())
                    return out[:1] + out[1 + masks:]

                without = run(0)
                self.assertIn(" ", without[-1])
                self.assertIsNotNone(without[3][-9])
                self.assertEqual(run(3), without)

    def test_reentrant_calls_are_refused(self):
        s = Synthesizer(PARENS, "(")
        seen = []

        def hook():
            if seen:
                return
            for call in (s.input, lambda: s.feed("x"), s.status):
                try:
                    call()
                    seen.append(None)
                except RuntimeError as e:
                    seen.append(str(e))

        self.assertEqual(s.mask(Seq(["x"], hook)), [True])
        self.assertEqual(seen, ["Already mutably borrowed", "Already borrowed", "Already borrowed"])
        self.assertEqual(s.input(), "(")


class Context(unittest.TestCase):
    def test_context_reaches_trials_only_after_a_copying_call(self):
        s = Synthesizer(DECL_USE, "let x")
        s.add_to_ctx("y", "?t")
        self.assertEqual(s.in_scope(), ["y"])
        # The engine-side context is still empty.
        self.assertEqual(s.mask([" x", " y"]), [True, False])
        with self.assertRaises(RuntimeError):
            s.try_feed(" y")
        self.assertEqual(s.status(), "live")
        self.assertEqual(s.mask([" x", " y"]), [True, True])
        s.try_feed(" y")
        # clear_ctx changes only the Python side until the next copy.
        s.clear_ctx()
        self.assertEqual(s.in_scope(), [])
        self.assertEqual(s.mask([" y"]), [True])
        self.assertFalse(s.is_complete())
        self.assertEqual(s.mask([" y"]), [False])

    def test_each_copying_call_copies(self):
        calls = {
            "feed": lambda s: s.feed(""),
            "parse": lambda s: s.parse(),
            "ast": lambda s: s.ast(),
            "status": lambda s: s.status(),
            "is_complete": lambda s: s.is_complete(),
            "root_type": lambda s: s.root_type(),
        }
        quiet = {
            "set_input": lambda s: s.set_input(s.input()),
            "in_scope": lambda s: s.in_scope(),
            "try_feed": lambda s: s.try_feed(""),
            "input": lambda s: s.input(),
            "grammar": lambda s: s.grammar(),
            "get_rule": lambda s: s.get_rule("use"),
        }
        for name, call in list(calls.items()) + list(quiet.items()):
            with self.subTest(name):
                s = Synthesizer(DECL_USE, "let x")
                s.add_to_ctx("y", "?t")
                call(s)
                self.assertEqual(s.mask([" y"]), [name in calls])

    def test_in_scope(self):
        s = Synthesizer(LAMBDA)
        for name, ty in [("n", "Nat"), ("k", "Int"), ("b", "Bool"), ("inc", "Int -> Int"), ("id", "?a -> ?a"),
                         ("", "Bool"), ("b", "Int")]:
            s.add_to_ctx(name, ty)
        every = ["", "b", "id", "inc", "k", "n"]
        self.assertEqual(s.in_scope(), every)
        self.assertEqual(s.in_scope(None), every)
        self.assertEqual(s.in_scope(expected=None), every)
        # Nat normalizes to Int; b was rebound to Int.
        self.assertEqual(s.in_scope("Int"), ["b", "k", "n"])
        self.assertEqual(s.in_scope("Nat"), ["b", "k", "n"])
        self.assertEqual(s.in_scope("Bool"), [""])
        self.assertEqual(s.in_scope("?x -> Int"), ["id", "inc"])
        self.assertEqual(s.in_scope("Bool -> Bool"), ["id"])
        self.assertEqual(s.in_scope("?z"), every)

    def test_bad_types(self):
        s = Synthesizer(LAMBDA)
        s.add_to_ctx("k", "Int")
        for call in (lambda: s.add_to_ctx("z", "Int ->"), lambda: s.in_scope("Int ->")):
            with self.assertRaises(ValueError) as cm:
                call()
            self.assertEqual(str(cm.exception), "invalid type 'Int ->': type 'Int ->' has no complete parse")
            self.assertFalse(getattr(cm.exception, "__notes__", None))
        self.assertEqual(s.in_scope(), ["k"])

    def test_typed_context_makes_input_typed(self):
        s = Synthesizer(LAMBDA, "(inc k)")
        self.assertEqual(s.status(), "dead")
        s.add_to_ctx("inc", "Int -> Int")
        s.add_to_ctx("k", "Nat")
        self.assertEqual(s.status(), "typed")
        self.assertEqual(str(s.root_type()), "Int")
        s.add_to_ctx("k", "Bool")
        self.assertEqual(s.status(), "dead")


class Verdicts(unittest.TestCase):
    def test_status_and_root_type(self):
        s = Synthesizer(DECL_USE)
        steps = [("let", "live"), (" x", "live"), (" x", "typed")]
        for token, status in steps:
            s.feed(token)
            self.assertEqual(s.status(), status)
            self.assertEqual(s.is_complete(), status == "typed")
        t = s.root_type()
        self.assertEqual((str(t), repr(t)), ("Int", "Term(Int)"))
        self.assertIsNot(s.root_type(), t)
        s.set_input("let x")
        self.assertIsNone(s.root_type())
        s.set_input("let x y")
        self.assertEqual(s.status(), "dead")
        self.assertIsNone(s.root_type())

    def test_structured_root_type(self):
        s = Synthesizer(LAMBDA, "fn f : Int -> Bool => f")
        self.assertEqual(str(s.root_type()), "Ty(Ty(Int, Bool), Ty(Int, Bool))")
        s.set_input("let g = fn x : Nat => x in (g 3)")
        # The application unifies modulo Nat ⇝ Int.
        self.assertEqual(str(s.root_type()), "Int")

    def test_rules_and_grammar(self):
        s = Synthesizer(DECL_USE)
        self.assertIsNone(s.get_rule("nope"))
        self.assertIsNone(s.get_rule("Use"))
        self.assertEqual(repr(s.get_rule(name="use")), "TypingRule('use')")
        g1, g2 = s.grammar(), s.grammar()
        self.assertIsNot(g1, g2)
        self.assertEqual(g1.source(), g2.source())
        self.assertEqual(g1.start, "S")


def outcome(s):
    """Every answer of the verdict calls and the tree text, in one order."""
    out = []
    for call in (s.status, s.is_complete, s.root_type, s.parse):
        try:
            out.append(str(call()))
        except RuntimeError as e:
            out.append("error: %s" % e)
    return out


class FreshAndWarm(unittest.TestCase):
    """A synthesizer's first parse and its later ones over generated inputs:
    a fresh synthesizer builds its stores and caches during the first, a
    warm one finds them filled."""

    def generated(self, tokens, count, seed):
        rng = random.Random(seed)
        for _ in range(count):
            text = " ".join(rng.choice(tokens) for _ in range(rng.randrange(9)))
            yield text + ("@" if rng.randrange(8) == 0 else "")

    def test_untyped_warm_answers_are_the_fresh_ones(self):
        # Untyped, a parse draws no fresh names: the ids of a reparse are
        # the first parse's, so a warm synthesizer matches a fresh one
        # exactly, tree text included.
        languages = [
            (grammar_file("json.tav"), ["{", "}", "[", "]", ":", ",", "true", "null", '"k1"', '"k2"', "12", "-3.5"]),
            (grammar_file("arith_lr.tav"), ["1", "23", "1", "+", "-", "*", "/", "(", ")"]),
            (TWO_ROOTS, ["a", "a", "b"]),
        ]
        for spec, tokens in languages:
            for text in self.generated(tokens, 60, len(tokens)):
                with self.subTest(text=text):
                    fresh = outcome(Synthesizer(spec, text))
                    warm = Synthesizer(spec, text)
                    outcome(warm)
                    self.assertEqual(outcome(warm), fresh)
                    self.assertEqual(outcome(warm), fresh)

    def test_typed_verdicts_are_the_fresh_ones(self):
        # Typed, each parse draws fresh names (and evidence ids with them),
        # so the warm tree text moves on; the verdicts and root types do not,
        # and two fresh synthesizers agree on everything.
        fixed = ["let x x", "let x y", "fn f : Int -> Bool => f", "let g = fn x : Nat => x in (g 3)", "(g 3"]
        languages = [
            (DECL_USE, ["let", "x", "y", "x"]),
            (LAMBDA, ["let", "fn", "x", "g", "=", "in", ":", "Int", "Nat", "->", "=>", "(", ")", "3"]),
        ]
        for spec, tokens in languages:
            for text in fixed + list(self.generated(tokens, 40, 3)):
                with self.subTest(text=text):
                    first = outcome(Synthesizer(spec, text))
                    self.assertEqual(outcome(Synthesizer(spec, text)), first)
                    warm = Synthesizer(spec, text)
                    for _ in range(2):
                        self.assertEqual(outcome(warm)[:3], first[:3])


class Reuse(unittest.TestCase):
    def test_later_inputs_parse_as_in_a_fresh_synthesizer(self):
        # Each parse reuses the storage of the one before; a longer or
        # differently shaped input before must not show in the results
        # (evidence ids aside: they count on across a synthesizer's inputs).
        def shape(tree):
            return re.sub(r"EvidenceId\(\d+\)", "EvidenceId", tree)

        cases = [
            (PARENS, ["(" * 300 + "x" + ")" * 300, "((x))", "(" * 40 + "x", "x", "(" * 301 + "x" + ")" * 301]),
            (LAMBDA, ["let k = 1 in (fn x : Int => x", "let k = 1 in (fn x : In", "let a = 1 in let b = a in b",
                      "let k = 1 in (fn 7 : Int => x", "let k = 1 in (fn x : Int => 7",
                      "let k = 1 in (f"]),
        ]
        for spec, texts in cases:
            s = Synthesizer(spec)
            for text in texts + texts[::-1]:
                with self.subTest(text=text[:40]):
                    s.set_input(text)
                    fresh = Synthesizer(spec, text)
                    self.assertEqual((s.status(), str(s.root_type())), (fresh.status(), str(fresh.root_type())))
                    try:
                        want = fresh.parse()
                    except RuntimeError as e:
                        with self.assertRaises(RuntimeError) as cm:
                            s.parse()
                        self.assertEqual(str(cm.exception), str(e))
                        continue
                    self.assertEqual(shape(s.parse()), shape(want))


class NoLeaks(unittest.TestCase):
    def test_repeated_calls_do_not_grow(self):
        s = Synthesizer(PARENS, "(")
        calls = [
            lambda: s.mask(["x", ")", "("]),
            lambda: s.feed("") and s.try_feed("x"),
            lambda: s.ast().roots[0].children,
            lambda: (s.status(), s.root_type(), s.in_scope(), s.get_rule("r"), s.input()),
        ]

        def run(n):
            for _ in range(n):
                for call in calls:
                    call()
                try:
                    s.parse()
                except RuntimeError:
                    pass

        run(200)
        gc.collect()
        blocks, before = sys.getallocatedblocks(), rss_bytes()
        run(2500)
        gc.collect()
        # A leaked reference per call would leave thousands of blocks behind.
        self.assertLess(sys.getallocatedblocks() - blocks, 500)
        # The address sanitizer keeps freed memory in quarantine.
        if "asan" not in os.environ.get("LD_PRELOAD", ""):
            self.assertLess(rss_bytes() - before, 4 << 20)


if __name__ == "__main__":
    unittest.main()
