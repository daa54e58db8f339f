"""Module start-up and the binding rules, as seen through tavrel's classes."""

import gc
import importlib
import sys
import threading
import unittest
import weakref

import tavrel

from common_fixtures import error_on_thread

CANONICAL = ["SPG", "Production", "Symbol", "Segment", "Ast", "Node", "Child", "Synthesizer", "Term",
             "TypingRule", "Regex", "PrefixStatus"]


class ModuleStartup(unittest.TestCase):
    def test_all_lists_registered_classes_in_order(self):
        names = tavrel.__all__
        self.assertIn("Regex", names)
        self.assertIn("PrefixStatus", names)
        self.assertEqual(names, [n for n in CANONICAL if n in names])
        for name in names:
            self.assertIs(getattr(tavrel, name), getattr(tavrel, name))
            self.assertIsInstance(getattr(tavrel, name), type)

    def test_module_surface(self):
        self.assertEqual(tavrel.__name__, "tavrel")
        self.assertEqual(tavrel.__doc__, "")
        public = sorted(n for n in vars(tavrel) if not n.startswith("__"))
        self.assertEqual(public, sorted(tavrel.__all__))  # no module-level functions

    def test_reimport_reuses_the_type_objects(self):
        regex_type = tavrel.Regex
        saved = sys.modules.pop("tavrel")
        try:
            fresh = importlib.import_module("tavrel")
            self.assertIsNot(fresh, saved)
            self.assertIs(fresh.Regex, regex_type)
            self.assertEqual(fresh.__all__, saved.__all__)
        finally:
            sys.modules["tavrel"] = saved

    def test_class_names(self):
        for name in tavrel.__all__:
            cls = getattr(tavrel, name)
            self.assertEqual((cls.__module__, cls.__name__, cls.__qualname__), ("builtins", name, name))
            self.assertIs(cls.__base__, object)


class ClassProperties(unittest.TestCase):
    def setUp(self):
        self.r = tavrel.Regex("ab")
        self.s = self.r.prefix_match("a")

    def test_not_subclassable(self):
        for cls in (tavrel.Regex, tavrel.PrefixStatus):
            with self.assertRaises(TypeError):
                type("Sub", (cls,), {})

    def test_only_constructible_classes_instantiate(self):
        with self.assertRaises(TypeError):
            tavrel.PrefixStatus()
        with self.assertRaises(TypeError):
            tavrel.PrefixStatus.__new__(tavrel.PrefixStatus)

    def test_no_attributes_dict_or_weakrefs(self):
        for obj in (self.r, self.s):
            with self.assertRaises(AttributeError):
                obj.foo = 1
            with self.assertRaises(TypeError):
                weakref.ref(obj)
            self.assertFalse(hasattr(obj, "__dict__"))
            self.assertFalse(gc.is_tracked(obj))
        with self.assertRaises(AttributeError):
            self.s.kind = "complete"
        with self.assertRaises(AttributeError):
            del self.s.regex

    def test_identity_comparison(self):
        self.assertNotEqual(tavrel.Regex("a"), tavrel.Regex("a"))
        self.assertEqual(self.r, self.r)
        self.assertIsNot(self.s.regex, self.s.regex)


class ArgumentRules(unittest.TestCase):
    def test_binding_errors_have_no_note(self):
        r = tavrel.Regex("a")
        cases = [
            (lambda: tavrel.Regex(), "Regex.__new__() missing 1 required positional argument: 'pattern'"),
            (lambda: tavrel.Regex("a", "b"), "Regex.__new__() takes 1 positional argument but 2 were given"),
            (lambda: tavrel.Regex(pat="a"), "Regex.__new__() got an unexpected keyword argument 'pat'"),
            (lambda: tavrel.Regex("a", pattern="a"), "Regex.__new__() got multiple values for argument 'pattern'"),
            (lambda: r.matches(), "Regex.matches() missing 1 required positional argument: 'text'"),
            (lambda: r.match_len("a", "b"), "Regex.match_len() takes 1 positional argument but 2 were given"),
            (lambda: r.deriv(char="a"), "Regex.deriv() got an unexpected keyword argument 'char'"),
        ]
        for fn, message in cases:
            with self.subTest(message):
                with self.assertRaises(TypeError) as cm:
                    fn()
                self.assertEqual(str(cm.exception), message)
                self.assertFalse(getattr(cm.exception, "__notes__", None))
        with self.assertRaises(TypeError):
            r.is_empty(1)

    def test_keywords(self):
        r = tavrel.Regex(pattern="ab")
        self.assertTrue(r.matches(text="ab"))
        self.assertEqual(r.prefix_match(prefix="a").kind, "prefix")
        self.assertEqual(r.deriv(character="a").to_pattern(), tavrel.Regex("ab").deriv("a").to_pattern())

    def test_conversion_errors_carry_the_note(self):
        r = tavrel.Regex("a")

        class Text(str):
            pass

        self.assertTrue(r.matches(Text("a")))
        cases = [
            (lambda: tavrel.Regex(1), TypeError, "pattern"),
            (lambda: tavrel.Regex(None), TypeError, "pattern"),
            (lambda: tavrel.Regex("\ud800"), UnicodeEncodeError, "pattern"),
            (lambda: r.matches(b"a"), TypeError, "text"),
            (lambda: r.match_len("a\udfff"), UnicodeEncodeError, "text"),
            (lambda: r.prefix_match(["a"]), TypeError, "prefix"),
            (lambda: r.deriv(97), TypeError, "character"),
        ]
        for fn, exc, param in cases:
            with self.subTest(param=param, exc=exc.__name__):
                with self.assertRaises(exc) as cm:
                    fn()
                self.assertEqual(cm.exception.__notes__, [f"while processing '{param}'"])


class Threads(unittest.TestCase):
    def test_foreign_thread_use_is_a_panic(self):
        r = tavrel.Regex("ab")
        s = r.prefix_match("a")
        for fn, path in ((lambda: r.matches("ab"), "tavrel::ffi::python::regex::PyRegex"),
                         (lambda: str(r), "tavrel::ffi::python::regex::PyRegex"),
                         (lambda: s.kind, "tavrel::ffi::python::regex::PyPrefixStatus"),
                         (lambda: s.is_prefix(), "tavrel::ffi::python::regex::PyPrefixStatus")):
            def guarded():
                try:
                    fn()
                except Exception:  # noqa: BLE001 - the panic must pass through this
                    raise AssertionError("caught by except Exception")

            e = error_on_thread(guarded)
            self.assertEqual((type(e).__module__, type(e).__name__), ("pyo3_runtime", "PanicException"))
            self.assertNotIsInstance(e, Exception)
            self.assertIn(f"{path} is unsendable, but sent to another thread", str(e))
        self.assertTrue(r.matches("ab"))  # still fine on its own thread

    def test_objects_made_on_a_thread_belong_to_it(self):
        out = {}

        def work():
            r = tavrel.Regex("a*")
            out["result"] = (r.matches("aa"), r.prefix_match("a").kind)
            out["obj"] = r

        th = threading.Thread(target=work)
        th.start()
        th.join()
        self.assertEqual(out["result"], (True, "extensible"))
        seen = []
        old = sys.unraisablehook
        sys.unraisablehook = lambda u: seen.append(u.exc_value)
        try:
            with self.assertRaises(BaseException) as cm:
                out["obj"].matches("a")
            self.assertEqual(type(cm.exception).__name__, "PanicException")
            del out["obj"]
            gc.collect()
        finally:
            sys.unraisablehook = old
        self.assertEqual([(type(x), str(x)) for x in seen], [
            (RuntimeError, "tavrel::ffi::python::regex::PyRegex is unsendable, but is being dropped on another thread")])


if __name__ == "__main__":
    unittest.main()
