"""The binding layer's rules, through the test-only module _tavrel_testing.

It is built from the same binding code as tavrel and reaches conversions,
exclusive borrows and failure paths that the shipped classes do not."""

import collections
import gc
import os
import subprocess
import sys
import unittest
import weakref

import _tavrel_testing as t

from common_fixtures import Seq, run_in_thread


def panic_type():
    try:
        t.Probe().fail("logic")
    except BaseException as e:  # noqa: BLE001 - the panic is not an Exception
        return type(e)
    raise AssertionError("no panic")


PanicException = panic_type()


class Index:
    def __init__(self, value, hook=None):
        self.value, self.hook = value, hook

    def __index__(self):
        if self.hook:
            self.hook()
        return self.value


class Binding(unittest.TestCase):
    def setUp(self):
        self.p = t.Probe(7)

    def assertBindError(self, fn, message):
        with self.assertRaises(TypeError) as cm:
            fn()
        self.assertEqual(str(cm.exception), message)
        self.assertFalse(getattr(cm.exception, "__notes__", None))

    def test_binding_errors_name_the_callable(self):
        p = self.p
        cases = [
            (lambda: p.text(), "Probe.text() missing 1 required positional argument: 'text'"),
            (lambda: p.text("a", "b"), "Probe.text() takes 1 positional argument but 2 were given"),
            (lambda: p.text(txt="a"), "Probe.text() got an unexpected keyword argument 'txt'"),
            (lambda: p.text("a", text="b"), "Probe.text() got multiple values for argument 'text'"),
            (lambda: p.defaults(1, 2, 3, 4, 5), "Probe.defaults() takes from 1 to 4 positional arguments but 5 were given"),
            (lambda: p.defaults(b=None), "Probe.defaults() missing 1 required positional argument: 'a'"),
            (lambda: t.Probe(1, 2), "Probe.__new__() takes from 0 to 1 positional arguments but 2 were given"),
            (lambda: t.Probe.make(), "Probe.make() missing 1 required positional argument: 'value'"),
        ]
        for fn, message in cases:
            with self.subTest(message):
                self.assertBindError(fn, message)
        # Binding precedes conversion: a bad value in a surplus call is not converted.
        self.assertBindError(lambda: p.text(1, 2), "Probe.text() takes 1 positional argument but 2 were given")

    def test_keywords_and_defaults(self):
        p = self.p
        self.assertEqual(p.text(text="x"), "x")
        self.assertEqual(p.defaults("a"), ("a", None, [], ""))
        self.assertEqual(p.defaults(d="z", a="a", c=(1, 2)), ("a", None, [1, 2], "z"))
        self.assertEqual(t.Probe().value, 0)
        self.assertEqual(t.Probe(value=3).value, 3)
        self.assertEqual(t.Probe.make(value=3, scale=5).value, 15)
        self.assertEqual(t.Probe.nothing(), "nothing")
        # A default stands for omission only: None is no list.
        with self.assertRaises(TypeError) as cm:
            p.defaults("a", None, None)
        self.assertEqual(cm.exception.__notes__, ["while processing 'c'"])

    def assertConversionError(self, exc_type, fn, param, message=None):
        with self.assertRaises(exc_type) as cm:
            fn()
        self.assertEqual(cm.exception.__notes__, [f"while processing '{param}'"])
        if message is not None:
            self.assertEqual(str(cm.exception), message)
        return cm.exception

    def test_text(self):
        class S(str):
            def __str__(self):
                return "other"

        self.assertEqual(self.p.text(S("λx")), "λx")
        self.assertEqual(self.p.text("a\0b"), "a\0b")
        self.assertEqual(self.p.opt_text(None), None)
        self.assertEqual(self.p.opt_text("q"), "q")
        self.assertConversionError(TypeError, lambda: self.p.text(b"x"), "text")
        self.assertConversionError(TypeError, lambda: self.p.opt_text(1), "text")
        self.assertConversionError(UnicodeEncodeError, lambda: self.p.text("a\udc80"), "text")

    def test_integers(self):
        p = self.p
        self.assertEqual(p.index(Index(5)), 5)
        self.assertEqual(p.index(True), 1)
        self.assertEqual(p.index(2**64 - 1), 2**64 - 1)
        self.assertEqual(p.signed(-3), -3)
        self.assertConversionError(OverflowError, lambda: p.index(-1), "n")
        self.assertConversionError(OverflowError, lambda: p.index(2**64), "n")
        self.assertConversionError(OverflowError, lambda: p.small(2**32), "n")
        self.assertConversionError(TypeError, lambda: p.index(1.0), "n")
        self.assertConversionError(TypeError, lambda: p.index("1"), "n")
        self.assertConversionError(TypeError, lambda: p.index(None), "n")
        self.assertEqual(p.flag(False), True)
        self.assertConversionError(TypeError, lambda: p.flag(1), "b")

    def test_lists(self):
        p = self.p
        for seq in (["a", "b"], ("a", "b"), Seq(["a", "b"]), collections.deque(["a", "b"])):
            self.assertEqual(p.texts(seq), ["a", "b"])
        self.assertEqual(p.texts([]), [])
        for bad in ("ab", {"a"}, {"a": 1}, (x for x in "ab"), 3, None):
            with self.subTest(bad=type(bad).__name__):
                self.assertConversionError(TypeError, lambda: p.texts(bad), "items")
        # A failing item is reported for the whole parameter.
        self.assertConversionError(TypeError, lambda: p.texts(["a", 1]), "items")

    def test_list_changed_while_converted(self):
        items = [Index(1), Index(2), Index(3)]
        items[0].hook = lambda: items.clear()
        # The list empties during the first item's conversion: no stale reads.
        self.assertEqual(self.p.defaults("a", None, items), ("a", None, [1], ""))

    def test_records(self):
        p = self.p
        Rec = collections.namedtuple("Rec", "name rule alts")
        self.assertEqual(p.records([Rec("n", None, ("x",))]), [("n", None, ["x"])])
        self.assertEqual(p.pair(("a", 3)), ("a", 3))
        self.assertConversionError(ValueError, lambda: p.records([("n", None)]), "items",
                                   "expected tuple of length 3, but got tuple of length 2")
        self.assertConversionError(ValueError, lambda: p.pair(("a", 1, 2)), "p",
                                   "expected tuple of length 2, but got tuple of length 3")
        self.assertConversionError(TypeError, lambda: p.records([["n", None, []]]), "items")
        self.assertConversionError(TypeError, lambda: p.records([("n", None, "x")]), "items")
        self.assertConversionError(TypeError, lambda: p.records([(None, None, [])]), "items")

    def test_results(self):
        p = self.p
        self.assertEqual(list(p.ordered().items()), [("z", 1), ("a", 2), ("m", 3)])
        self.assertEqual(list(p.sorted_map().items()), [("a", []), ("b", [True, False])])
        items = p.items(3)
        self.assertEqual([i.label for i in items], ["0", "1", "2"])
        self.assertEqual(repr(p.maybe_item("q")), "Item('q')")
        self.assertIsNone(p.maybe_item())
        self.assertIsNot(p.item("a"), p.item("a"))
        self.assertEqual(p.log, [])
        p.log.append("x")  # a copy: the instance is unchanged
        self.assertEqual(p.log, [])

    def test_instance_arguments(self):
        p = self.p
        self.assertEqual(p.label_of(p.item("z")), "z")
        self.assertEqual(p.labels([p.item("a"), p.item("b")]), ["a", "b"])
        self.assertConversionError(TypeError, lambda: p.label_of("z"), "item", "'str' object cannot be converted to 'Item'")
        self.assertConversionError(TypeError, lambda: p.label_of(p), "item")
        self.assertConversionError(TypeError, lambda: p.labels([p.item("a"), 3]), "items")

    def test_body_errors(self):
        p = self.p
        for kind, exc, text in (("value", ValueError, "bad value"), ("runtime", RuntimeError, "bad state"),
                                ("type", TypeError, "bad type")):
            with self.assertRaises(exc) as cm:
                p.fail(kind)
            self.assertEqual(str(cm.exception), text)
            self.assertFalse(getattr(cm.exception, "__notes__", None))
        with self.assertRaises(MemoryError):
            p.fail("alloc")
        with self.assertRaises(UnicodeDecodeError):
            p.bad_utf8()
        self.assertEqual(p.fail("none"), "ok")

    def test_internal_stop_is_panic_exception(self):
        self.assertEqual((PanicException.__module__, PanicException.__name__), ("pyo3_runtime", "PanicException"))
        self.assertTrue(issubclass(PanicException, BaseException))
        self.assertFalse(issubclass(PanicException, Exception))
        for kind, text in (("logic", "invariant violated"), ("other", "unknown C++ exception")):
            caught = None
            try:
                try:
                    self.p.fail(kind)
                except Exception:  # noqa: BLE001 - must not catch it
                    self.fail("PanicException caught as Exception")
            except BaseException as e:  # noqa: BLE001
                caught = e
            self.assertIs(type(caught), PanicException)
            self.assertEqual(str(caught), text)
        self.assertEqual(self.p.value, 7)  # the object stays usable

    def test_internal_stop_is_reported_on_stderr(self):
        code = ("import _tavrel_testing as t\n"
                "try:\n    t.Probe().fail('logic')\nexcept BaseException as e:\n    print(type(e).__name__)\n")
        done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=os.environ, timeout=60)
        self.assertEqual(done.stdout, "PanicException\n")
        self.assertIn("Probe.fail()", done.stderr)
        self.assertIn("invariant violated", done.stderr)

    def test_reentrant_borrows(self):
        p = self.p
        # A shared borrow is held while `n` converts; its __index__ asks for an exclusive one.
        e = self.assertConversionError(RuntimeError, lambda: p.peek(Index(1, lambda: p.set_value(9))), "n",
                                       "Already borrowed")
        self.assertIsInstance(e, RuntimeError)
        # An exclusive borrow is held while `items` converts; reading the instance fails.
        self.assertConversionError(RuntimeError, lambda: p.append(Seq(["a"], lambda: p.value)), "items",
                                   "Already mutably borrowed")
        self.assertConversionError(RuntimeError, lambda: p.append(Seq(["a"], lambda: p.append([]))), "items",
                                   "Already borrowed")
        # Shared borrows nest; every borrow ends with its call.
        self.assertEqual(p.peek(Index(1, lambda: p.peek(0))), 8)
        p.set_value(3)
        p.append(["x"])
        self.assertEqual((p.value, p.log), (3, ["x"]))

    def test_instance_argument_borrow_conflict(self):
        p = self.p
        q = t.Probe(1)
        # `item` stays shared-borrowed for the whole call, so the instance
        # itself may still be read but not changed by re-entrant code.
        self.assertEqual(q.labels(Seq([p.item("a")], lambda: q.peek(0))), ["a"])


class Threads(unittest.TestCase):
    def test_foreign_thread_call_is_a_panic(self):
        p = t.Probe(1)
        for fn in (lambda: p.value, lambda: p.text("a"), lambda: repr(p), lambda: p.set_value(2)):
            out = run_in_thread(fn)
            e = out.get("error")
            self.assertIs(type(e), PanicException)
            self.assertIn("tavrel::testing::PyProbe is unsendable, but sent to another thread", str(e))
        self.assertEqual(p.value, 1)

    def test_foreign_instance_argument_is_a_panic(self):
        item = t.Probe().item("a")
        out = run_in_thread(lambda: t.Probe().label_of(item))
        self.assertIs(type(out.get("error")), PanicException)
        self.assertIn("tavrel::testing::PyItem is unsendable", str(out["error"]))
        self.assertFalse(getattr(out["error"], "__notes__", None))

    def test_thread_numbers_follow_first_calls(self):
        # A fresh process: threads are numbered 1, 2, ... in the order they
        # first call in, whatever Python's own thread ids are, and a thread
        # that ends never gives its number to a later one.
        code = ("import threading, _tavrel_testing as t\n"
                "main = t.Probe(1)\n"
                "def call(p):\n"
                "    try:\n        p.value\n    except BaseException as e:\n        print(str(e).splitlines()[1:])\n"
                "def run(f):\n    th = threading.Thread(target=f); th.start(); th.join()\n"
                "run(lambda: None)\n"  # never calls in: takes no number
                "run(lambda: call(main))\n"
                "made = []\n"
                "run(lambda: made.append(t.Probe(2)))\n"
                "run(lambda: call(made[0]))\n"
                "call(made[0])\n")
        done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=os.environ, timeout=60)
        self.assertEqual(done.stdout.splitlines(), [
            "['  left: ThreadId(2)', ' right: ThreadId(1)']",
            "['  left: ThreadId(4)', ' right: ThreadId(3)']",
            "['  left: ThreadId(1)', ' right: ThreadId(3)']",
        ], done.stderr)

    def test_constructors_and_static_methods_work_anywhere(self):
        out = run_in_thread(lambda: (t.Probe(4).value, t.Probe.make(2).value, t.Probe.nothing()))
        self.assertEqual(out, {"value": (4, 2, "nothing")})

    def test_foreign_thread_drop_is_unraisable(self):
        holder = run_in_thread(lambda: [t.Probe(1), t.Probe().item("x")])["value"]
        seen = []
        old = sys.unraisablehook
        sys.unraisablehook = lambda u: seen.append(u.exc_value)
        try:
            del holder
            gc.collect()
        finally:
            sys.unraisablehook = old
        self.assertEqual(sorted((type(e).__name__, str(e)) for e in seen), [
            ("RuntimeError", "tavrel::testing::PyItem is unsendable, but is being dropped on another thread"),
            ("RuntimeError", "tavrel::testing::PyProbe is unsendable, but is being dropped on another thread"),
        ])


class ClassProperties(unittest.TestCase):
    def test_docs_and_signatures(self):
        self.assertEqual(t.Probe.__text_signature__, "(value=...)")
        self.assertEqual(t.Probe.text.__doc__, "Echo.")
        self.assertEqual(t.Probe.text.__text_signature__, "($self, text)")
        self.assertEqual(t.Probe.make.__text_signature__, "(value, scale=...)")
        self.assertEqual(t.Probe.value.__doc__, "The stored number.")
        self.assertIsNone(t.Item.__doc__)

    def test_no_weakref_dict_or_subclass(self):
        p = t.Probe()
        with self.assertRaises(TypeError):
            weakref.ref(p)
        with self.assertRaises(AttributeError):
            p.other = 1
        with self.assertRaises(AttributeError):
            p.value = 1
        with self.assertRaises(TypeError):
            type("Sub", (t.Probe,), {})
        with self.assertRaises(TypeError):
            t.Item()
        self.assertFalse(gc.is_tracked(p))


if __name__ == "__main__":
    unittest.main()
