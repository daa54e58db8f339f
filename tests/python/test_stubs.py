"""The type stubs (stubs/tavrel.pyi) against the live module: the same
classes, members, parameters and defaults, and results of the stated types."""

import ast
import os
import types
import typing
import unittest

import tavrel

STUB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "stubs", "tavrel.pyi")


def load_stub():
    with open(STUB, encoding="utf-8") as f:
        return ast.parse(f.read(), STUB)


def stub_classes(tree):
    return {n.name: n for n in tree.body if isinstance(n, ast.ClassDef)}


def decorators(fn):
    return {d.id for d in fn.decorator_list if isinstance(d, ast.Name)}


def stub_params(fn):
    """[(name, default)] without self, as the stub writes them."""
    args = fn.args
    assert not args.posonlyargs and not args.kwonlyargs and not args.vararg and not args.kwarg, fn.name
    params = list(args.args)
    if "staticmethod" not in decorators(fn):
        params = params[1:]
    defaults = [NO_DEFAULT] * (len(params) - len(args.defaults)) + [default_value(ast.unparse(d)) for d in args.defaults]
    return [(p.arg, d) for p, d in zip(params, defaults)]


class NoDefault:
    def __repr__(self):
        return "<no default>"


NO_DEFAULT = NoDefault()


def default_value(text):
    """A default as a value, so '' and \"\" (or ... and Ellipsis) compare equal."""
    return ast.literal_eval(text)


def live_params(text_signature):
    """The same shape from a __text_signature__ such as '($self, a, b=None)'."""
    out = []
    for part in text_signature.strip("()").split(","):
        part = part.strip()
        if not part or part.startswith("$"):
            continue
        name, _, default = part.partition("=")
        out.append((name, default_value(default) if default else NO_DEFAULT))
    return out


def live_members(cls):
    """name -> 'method' | 'property' | 'staticmethod' for the public members."""
    kinds = {}
    for name, value in vars(cls).items():
        if name.startswith("__"):
            continue
        if isinstance(value, staticmethod):
            kinds[name] = "staticmethod"
        elif isinstance(value, types.GetSetDescriptorType):
            kinds[name] = "property"
        else:
            kinds[name] = "method"
    return kinds


def stub_members(cls_node):
    kinds = {}
    for fn in cls_node.body:
        if isinstance(fn, ast.FunctionDef) and not fn.name.startswith("__"):
            decs = decorators(fn)
            kinds[fn.name] = "property" if "property" in decs else \
                "staticmethod" if "staticmethod" in decs else "method"
    return kinds


class StubMatchesModule(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tree = load_stub()
        cls.classes = stub_classes(cls.tree)

    def test_all_and_class_set(self):
        all_node = next(n for n in self.tree.body if isinstance(n, ast.Assign)
                        and any(isinstance(t, ast.Name) and t.id == "__all__" for t in n.targets))
        self.assertEqual(ast.literal_eval(all_node.value), tavrel.__all__)
        self.assertEqual(sorted(self.classes), sorted(tavrel.__all__))

    def test_members_and_their_kinds(self):
        for name in tavrel.__all__:
            with self.subTest(cls=name):
                self.assertEqual(stub_members(self.classes[name]), live_members(getattr(tavrel, name)))

    def test_parameters_and_defaults(self):
        for name in tavrel.__all__:
            cls = getattr(tavrel, name)
            for fn in self.classes[name].body:
                if not isinstance(fn, ast.FunctionDef) or "property" in decorators(fn):
                    continue
                with self.subTest(member=f"{name}.{fn.name}"):
                    if fn.name == "__init__":
                        self.assertIsNotNone(cls.__text_signature__, "stub has a constructor, module none")
                        live = live_params(cls.__text_signature__)
                    else:
                        value = vars(cls)[fn.name]
                        if isinstance(value, staticmethod):
                            value = value.__func__
                        live = live_params(value.__text_signature__)
                    self.assertEqual(stub_params(fn), live)

    def test_constructible_classes_have_init(self):
        for name in tavrel.__all__:
            has_init = any(isinstance(f, ast.FunctionDef) and f.name == "__init__"
                           for f in self.classes[name].body)
            self.assertEqual(has_init, getattr(tavrel, name).__text_signature__ is not None, name)

    def test_every_parameter_and_result_annotated(self):
        for cls_node in self.classes.values():
            for fn in cls_node.body:
                if not isinstance(fn, ast.FunctionDef):
                    continue
                with self.subTest(member=f"{cls_node.name}.{fn.name}"):
                    self.assertIsNotNone(fn.returns)
                    for p, _ in stub_params(fn):
                        arg = next(a for a in fn.args.args if a.arg == p)
                        self.assertIsNotNone(arg.annotation, p)


def conforms(value, hint):
    """Whether value has the (stub) type hint; enough for the forms the stub uses."""
    origin, args = typing.get_origin(hint), typing.get_args(hint)
    if hint is None or hint is type(None):
        return value is None
    if origin is typing.Literal:
        return value in args
    if origin in (typing.Union, types.UnionType):
        return any(conforms(value, a) for a in args)
    if origin is list:
        return isinstance(value, list) and all(conforms(v, args[0]) for v in value)
    if origin is dict:
        return isinstance(value, dict) and all(conforms(k, args[0]) and conforms(v, args[1])
                                               for k, v in value.items())
    if origin is tuple:
        return isinstance(value, tuple) and len(value) == len(args) and \
            all(conforms(v, a) for v, a in zip(value, args))
    if hint is int:
        return isinstance(value, int) and not isinstance(value, bool)
    return isinstance(value, hint)


GRAMMAR = r"""
Ty* ::= 'Int' | 'Bool' | Ty '->' Ty
Num(num) ::= /[0-9]+/[n]
Neg(neg) ::= '-' Expr[e]
Expr ::= Num | Neg

----------- (num)
'Int'

Γ ⊢ e : 'Int'
----------- (neg)
'Int'

Bool -> Bool ⇝ Bool
"""


class StubResultTypes(unittest.TestCase):
    """Calls every member once on a small grammar and checks its result against
    the stub's annotation, so a changed result type shows up here."""

    @classmethod
    def setUpClass(cls):
        # Return annotations evaluated against the real classes.
        namespace = {"Literal": typing.Literal, **{n: getattr(tavrel, n) for n in tavrel.__all__}}
        cls.hints = {}
        for name, node in stub_classes(load_stub()).items():
            for fn in node.body:
                if isinstance(fn, ast.FunctionDef) and fn.returns is not None:
                    cls.hints[(name, fn.name)] = eval(ast.unparse(fn.returns), namespace)

    def check(self, cls, member, value):
        hint = self.hints[(cls, member)]
        self.assertTrue(conforms(value, hint), f"{cls}.{member} returned {value!r}, stub says {hint}")

    def test_results_match_annotations(self):
        g = tavrel.SPG(GRAMMAR)
        for m, args in [("source", ()), ("nonterminals", ()), ("productions", ("Expr",)),
                        ("nt_rule", ("Num",)), ("nt_rule", ("Expr",)), ("rule_names", ()),
                        ("is_transparent", ("Expr",)), ("specials", ()), ("tokenize", ("- 1",)),
                        ("parse_type", ("Int",)), ("normalize", ("Bool -> Bool",)),
                        ("unify", ("?a", "Int")), ("unify", ("Int", "Bool")),
                        ("unify_modulo", ("Int", "Int")), ("rewrites", ()), ("completeness", ()),
                        ("signature", ()), ("ir", ("neg",))]:
            with self.subTest(member=f"SPG.{m}{args}"):
                self.check("SPG", m, getattr(g, m)(*args))
        self.check("SPG", "start", g.start)
        self.check("SPG", "show", g.show(g.parse_type("Int -> Int")))
        self.check("SPG", "build", tavrel.SPG.build([("E", None, [[("lit", "x", None)]])]))

        prod = g.productions("Neg")[0]
        for m in ("rhs", "len"):
            self.check("Production", m, getattr(prod, m))
        sym = prod.rhs[1]
        for m in ("kind", "name", "binding"):
            self.check("Symbol", m, getattr(sym, m))
        for m in ("is_terminal", "has_binding"):
            self.check("Symbol", m, getattr(sym, m)())
        seg = g.tokenize("- 1")[0]
        for m in ("text", "start", "end", "index", "len"):
            self.check("Segment", m, getattr(seg, m))

        s = tavrel.Synthesizer(GRAMMAR)
        self.check("Synthesizer", "from_grammar", tavrel.Synthesizer.from_grammar(g))
        self.check("Synthesizer", "add_to_ctx", s.add_to_ctx("k", "Int"))
        self.check("Synthesizer", "feed", s.feed("-"))
        for m, args in [("input", ()), ("try_feed", (" 1",)), ("mask", ([" 1", " x"],)),
                        ("in_scope", ()), ("in_scope", ("Int",)), ("status", ()), ("root_type", ()),
                        ("is_complete", ()), ("grammar", ()), ("get_rule", ("neg",)),
                        ("get_rule", ("none",)), ("parse", ()), ("ast", ())]:
            with self.subTest(member=f"Synthesizer.{m}{args}"):
                self.check("Synthesizer", m, getattr(s, m)(*args))
        self.check("Synthesizer", "set_input", s.set_input("- 4"))
        term = s.root_type()
        self.check("Synthesizer", "root_type", term)
        self.check("Synthesizer", "clear_ctx", s.clear_ctx())
        for m in ("label", "children", "is_var", "is_leaf", "is_con", "is_ground"):
            self.check("Term", m, getattr(term, m)())

        rule = s.get_rule("neg")
        self.check("TypingRule", "name", rule.name)
        self.check("TypingRule", "premise_count", rule.premise_count())
        self.check("TypingRule", "pretty", rule.pretty(0))
        self.check("TypingRule", "bindings", rule.bindings())

        tree = s.ast()
        for m in ("roots", "input"):
            self.check("Ast", m, getattr(tree, m))
        self.check("Ast", "node_count", tree.node_count())
        self.check("Ast", "is_complete", tree.is_complete())
        self.check("Ast", "type_of", tree.type_of(0))
        self.check("Ast", "type_of", tree.type_of(10**9))
        node = tree.roots[0]
        for m in ("nodeid", "evidence", "text", "start", "end", "rhs", "children"):
            self.check("Node", m, getattr(node, m))
        for m in ("is_complete", "nt_name", "child_count"):
            self.check("Node", m, getattr(node, m)())
        for child in node.children:
            self.check("Child", "kind", child.kind)
            self.check("Child", "node", child.node)
            self.check("Child", "terminal_text", child.terminal_text())
            self.check("Child", "terminal_complete", child.terminal_complete())

        r = tavrel.Regex("ab*")
        for m, args in [("matches", ("ab",)), ("prefix_match", ("a",)), ("derivative", ("a",)),
                        ("deriv", ("a",)), ("is_empty", ()), ("is_nullable", ()),
                        ("match_len", ("abbc",)), ("match_len", ("c",)), ("to_pattern", ())]:
            with self.subTest(member=f"Regex.{m}{args}"):
                self.check("Regex", m, getattr(r, m)(*args))
        for text in ("a", "ab", "c", ""):
            st = r.prefix_match(text)
            self.check("PrefixStatus", "kind", st.kind)
            self.check("PrefixStatus", "regex", st.regex)
            for m in ("is_complete", "is_prefix", "is_extensible", "is_no_match"):
                self.check("PrefixStatus", m, getattr(st, m)())


if __name__ == "__main__":
    unittest.main()
