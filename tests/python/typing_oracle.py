"""An independent reference for typed verdicts, and a generator of grammars
and inputs to compare the engine against it.

The reference does not share code with the engine: it reads the grammar text
itself, enumerates every parse tree of a (short, complete) input with a plain
memoised enumerator, and types each tree as one unification problem, bottom
up. The engine must say "typed" exactly when some tree types, and its root
type must be the root type of one of those trees.

Used by tests/python/test_typing_oracle.py (a short seeded run) and by
scripts/typing_oracle.py (longer runs, shrinking, summaries).
"""

from __future__ import annotations

import random
import re
from dataclasses import dataclass, field

# ---------------------------------------------------------------------------
# Grammar text (the subset the generator writes, plus the documentation's
# examples): productions, typing rules, a `Ty*` arrow fragment.
# ---------------------------------------------------------------------------


class GrammarTextError(ValueError):
    pass


@dataclass(frozen=True)
class Sym:
    kind: str  # "lit", "re" or "nt"
    text: str  # literal text, pattern, or nonterminal name
    binding: str | None = None

    def matches(self, token: str) -> bool:
        if self.kind == "lit":
            return token == self.text
        return re.fullmatch(self.text, token) is not None

    def __str__(self):
        body = {"lit": f"'{self.text}'", "re": f"/{self.text}/", "nt": self.text}[self.kind]
        return body + (f"[{self.binding}]" if self.binding else "")


@dataclass
class Ascribe:
    setting: list  # [(binder, type expression)]
    term: str
    ty: tuple


@dataclass
class Member:
    name: str


@dataclass
class Equal:
    lhs: tuple
    rhs: tuple


@dataclass
class Rule:
    name: str
    premises: list
    extensions: list  # [(binder, type expression)]
    ty: tuple

    def names(self):
        """Every binding name the rule speaks of, Γ(x) and inst(x) included."""
        out = []

        def add(n):
            if n not in out:
                out.append(n)

        def walk(t):
            if t[0] in ("ref", "ctx", "inst"):
                add(t[1])
            for sub in t[1:]:
                if isinstance(sub, tuple):
                    walk(sub)

        for p in self.premises:
            if isinstance(p, Ascribe):
                for b, t in p.setting:
                    add(b)
                    walk(t)
                add(p.term)
                walk(p.ty)
            elif isinstance(p, Member):
                add(p.name)
            else:
                walk(p.lhs)
                walk(p.rhs)
        for b, t in self.extensions:
            add(b)
            walk(t)
        walk(self.ty)
        return out


@dataclass
class Grammar:
    prods: dict = field(default_factory=dict)  # name -> [[Sym]]
    rule_of: dict = field(default_factory=dict)  # nonterminal -> rule name
    rules: dict = field(default_factory=dict)  # rule name -> Rule
    start: str | None = None
    ty: str | None = None  # the `Ty*` nonterminal: label of arrow types

    def transparent(self, nt, alt):
        """One nonterminal, no bound terminal, and no rule of its own."""
        if nt in self.rule_of:
            return False
        syms = self.prods[nt][alt]
        return sum(s.kind == "nt" for s in syms) == 1 and not any(
            s.kind != "nt" and s.binding for s in syms)

    def top_bindings(self, rule):
        """Bindings written directly in the alternatives of the rule's
        nonterminal: only these make a bare identifier a reference."""
        return {s.binding for nt, r in self.rule_of.items() if r == rule
                for alt in self.prods.get(nt, []) for s in alt if s.binding}


_SYM = re.compile(r"^(?:'([^']*)'|/(.*)/|([^\s\[\]'/]+))(?:\[(\w+)\])?$")


def _read_symbol(word):
    m = _SYM.match(word)
    if not m:
        raise GrammarTextError(f"symbol {word!r}")
    lit, pat, name, binding = m.groups()
    if lit is not None:
        return Sym("lit", lit, binding)
    if pat is not None:
        return Sym("re", pat, binding)
    return Sym("nt", name, binding)


def _read_alternative(text):
    words = text.split()
    if words == ["ε"]:
        return []
    if not words:
        raise GrammarTextError("empty alternative")
    return [_read_symbol(w) for w in words]


_TYPE_TOKEN = re.compile(
    r"\s*(?:(\?\w+)|'([^']*)'|(?:(Γ|G|inst|typeof)\(\s*([^)]*?)\s*\))|(->)|([()])|(∅|None\b)|(\w+))")


def read_type(text, bindings=frozenset(), ty=None):
    """A rule or context type as a small tree:
    ("var", a) ("leaf", text) ("empty",) ("arrow", l, r) ("ref", b) ("ctx", b)
    ("inst", b). Arrows are the `Ty*` fragment `Base '->' Ty | Base` with
    `'(' Ty ')'` among the bases."""
    toks = []
    pos, text = 0, text.strip()
    while pos < len(text):
        m = _TYPE_TOKEN.match(text, pos)
        if not m or m.end() == pos:
            raise GrammarTextError(f"type {text!r}")
        var, quoted, form, arg, arrow, paren, empty, ident = m.groups()
        if var:
            toks.append(("var", var[1:]))
        elif quoted is not None:
            toks.append(("leaf", quoted))
        elif form:
            kind = {"Γ": "ctx", "G": "ctx", "inst": "inst", "typeof": "ref"}[form]
            toks.append((kind, arg))
        elif arrow:
            toks.append("->")
        elif paren:
            toks.append(paren)
        elif empty:
            toks.append(("empty",))
        else:
            toks.append(("ref", ident) if ident in bindings else ("leaf", ident))
        pos = m.end()
    if not toks:
        raise GrammarTextError("the top type is not supported")

    def arrow_type(i):
        left, i = base(i)
        if i < len(toks) and toks[i] == "->":
            if ty is None:
                raise GrammarTextError(f"arrow without a type fragment in {text!r}")
            right, i = arrow_type(i + 1)
            return ("arrow", left, right), i
        return left, i

    def base(i):
        if i >= len(toks):
            raise GrammarTextError(f"type {text!r}")
        if toks[i] == "(":
            inner, i = arrow_type(i + 1)
            if i >= len(toks) or toks[i] != ")":
                raise GrammarTextError(f"type {text!r}")
            return inner, i + 1
        if isinstance(toks[i], str):
            raise GrammarTextError(f"type {text!r}")
        return toks[i], i + 1

    tree, end = arrow_type(0)
    if end != len(toks):
        raise GrammarTextError(f"type {text!r}")
    return tree


def _read_setting(text, bindings, ty):
    """`Γ[x:τ][y:σ]` -> [(x, τ), (y, σ)]."""
    out = []
    for binder, t in re.findall(r"\[\s*([^:\]]+?)\s*:([^\]]*)\]", text):
        out.append((binder, read_type(t, bindings, ty)))
    return out


def read_grammar(text):
    """Reads the subset of `.tav` text that the generator writes."""
    g = Grammar()
    pending_rules = []
    blocks, cur = [], []
    for line in text.splitlines():
        if not line.strip():
            if cur:
                blocks.append(cur)
            cur = []
        elif not line.strip().startswith("//"):
            cur.append(line)
    if cur:
        blocks.append(cur)
    last_nt = None
    for block in blocks:
        if any("::=" in line for line in block):
            for line in block:
                if "::=" in line:
                    lhs, rhs = line.split("::=", 1)
                    m = re.fullmatch(r"\s*(\w+)(\*)?(?:\((\w+)\))?\s*", lhs)
                    if not m:
                        raise GrammarTextError(f"left side {lhs!r}")
                    last_nt, star, rule = m.groups()
                    if last_nt not in g.prods:
                        g.prods[last_nt] = []
                        g.start = last_nt
                    if star:
                        g.ty = last_nt
                    if rule:
                        g.rule_of[last_nt] = rule
                elif line.strip().startswith("|"):
                    rhs = line.strip()[1:]
                else:
                    continue
                g.prods[last_nt].extend(_read_alternative(a) for a in rhs.split("|"))
        else:
            bar = next((i for i, line in enumerate(block) if "---" in line), None)
            if bar is None or bar + 1 >= len(block):
                raise GrammarTextError("rule block without a bar or conclusion")
            name = re.search(r"\((\w+)\)", block[bar]).group(1)
            premises = block[bar - 1] if bar > 0 else ""
            pending_rules.append((name, premises, block[bar + 1]))
    for name, premise_text, conclusion in pending_rules:
        b = g.top_bindings(name)
        premises = []
        for piece in premise_text.split(","):
            piece = piece.strip()
            if not piece:
                continue
            if "∈" in piece:
                premises.append(Member(piece.split("∈")[0].strip()))
            elif "⊢" in piece:
                head, judged = piece.split("⊢", 1)
                term, t = judged.split(":", 1)
                premises.append(Ascribe(_read_setting(head, b, g.ty), term.strip(),
                                        read_type(t, b, g.ty)))
            elif "=" in piece:
                lhs, rhs = piece.split("=", 1)
                premises.append(Equal(read_type(lhs, b, g.ty), read_type(rhs, b, g.ty)))
            else:
                raise GrammarTextError(f"premise {piece!r}")
        extensions = []
        if "⊢" in conclusion:
            head, conclusion = conclusion.split("⊢", 1)
            if "→" in head:
                extensions = _read_setting(head.split("→", 1)[1], b, g.ty)
        g.rules[name] = Rule(name, premises, extensions, read_type(conclusion, b, g.ty))
    return g


def cycle_free(g):
    """No nonterminal derives itself over the same span (unit or nullable
    cycles); the engine's forest cannot hold such trees."""
    nullable = set()
    changed = True
    while changed:
        changed = False
        for nt, alts in g.prods.items():
            if nt not in nullable and any(
                    all(s.kind == "nt" and s.text in nullable for s in alt) for alt in alts):
                nullable.add(nt)
                changed = True
    edges = {nt: set() for nt in g.prods}
    for nt, alts in g.prods.items():
        for alt in alts:
            for k, s in enumerate(alt):
                others = alt[:k] + alt[k + 1:]
                if s.kind == "nt" and all(o.kind == "nt" and o.text in nullable for o in others):
                    edges[nt].add(s.text)
    state = {}

    def acyclic(n):
        if state.get(n) == 1:
            return False
        if state.get(n) == 2:
            return True
        state[n] = 1
        ok = all(acyclic(m) for m in edges.get(n, ()))
        state[n] = 2
        return ok

    return all(acyclic(n) for n in g.prods)


# ---------------------------------------------------------------------------
# Binding paths: the walk from each rule-bound nonterminal down through
# rule-less nonterminals to every bound symbol.
# ---------------------------------------------------------------------------


def binding_paths(g):
    """(rule, binding) -> list of paths, each a tuple of (position, alternative)."""
    out = {}

    def collect(nt, j, path, on_stack, rule):
        if (nt, j) in on_stack:
            return
        on_stack.add((nt, j))
        if len(path) < 16:
            for i, s in enumerate(g.prods[nt][j]):
                step = path + ((i, j),)
                if s.binding:
                    lst = out.setdefault((rule, s.binding), [])
                    if step not in lst:
                        lst.append(step)
                if s.kind == "nt" and s.text in g.prods and s.text not in g.rule_of:
                    for k in range(len(g.prods[s.text])):
                        collect(s.text, k, step, on_stack, rule)
        on_stack.discard((nt, j))

    for nt, rule in g.rule_of.items():
        for j in range(len(g.prods.get(nt, []))):
            collect(nt, j, (), set(), rule)
    return out


# ---------------------------------------------------------------------------
# Parse trees: all of them, by a memoised enumerator.
# ---------------------------------------------------------------------------


@dataclass(frozen=True, eq=False)
class Tok:
    index: int
    text: str


@dataclass(frozen=True, eq=False)
class Node:
    nt: str
    alt: int
    kids: tuple
    start: int
    end: int


class TooManyTrees(Exception):
    pass


def _min_lengths(g):
    inf = float("inf")
    m = {nt: inf for nt in g.prods}
    changed = True
    while changed:
        changed = False
        for nt, alts in g.prods.items():
            for alt in alts:
                n = sum(1 if s.kind != "nt" else m.get(s.text, inf) for s in alt)
                if n < m[nt]:
                    m[nt], changed = n, True
    return m


def parse_trees(g, tokens, limit=4000):
    """Every tree of the start symbol over all of `tokens`."""
    minlen = _min_lengths(g)
    memo, active = {}, set()
    count = [0]

    def sym_min(s):
        return 1 if s.kind != "nt" else minlen.get(s.text, float("inf"))

    def nt_trees(nt, i, j):
        key = (nt, i, j)
        if key in memo:
            return memo[key]
        # Reaching a span again while it is being read is a unit or nullable
        # cycle; generated grammars have none (cycle_free).
        assert key not in active, f"cycle through {key}"
        active.add(key)
        out = []
        for a, alt in enumerate(g.prods.get(nt, [])):
            for kids in seq_trees(alt, 0, i, j):
                out.append(Node(nt, a, kids, i, j))
                count[0] += 1
                if count[0] > limit:
                    raise TooManyTrees
        active.discard(key)
        memo[key] = out
        return out

    def seq_trees(alt, k, i, j):
        if k == len(alt):
            return [()] if i == j else []
        s, rest_min = alt[k], sum(sym_min(r) for r in alt[k + 1:])
        out = []
        if rest_min > j - i:
            return out
        if s.kind != "nt":
            if i < j and s.matches(tokens[i]):
                out = [(Tok(i, tokens[i]),) + rest for rest in seq_trees(alt, k + 1, i + 1, j)]
            return out
        for m in range(i, j - int(rest_min) + 1):
            firsts = nt_trees(s.text, i, m)
            if firsts:
                rests = seq_trees(alt, k + 1, m, j)
                out.extend((f,) + r for f in firsts for r in rests)
        return out

    return nt_trees(g.start, 0, len(tokens))


def show_tree(t):
    if isinstance(t, Tok):
        return repr(t.text)
    return f"{t.nt}.{t.alt}(" + " ".join(show_tree(k) for k in t.kids) + ")"


# ---------------------------------------------------------------------------
# Terms and unification (occurs check on).
# ---------------------------------------------------------------------------


class Var:
    """A unification variable; identity is the object, the name is for printing."""
    __slots__ = ("name",)

    def __init__(self, name):
        self.name = name

    def __repr__(self):
        return f"?{self.name}"


@dataclass(frozen=True)
class Con:
    label: str
    args: tuple


@dataclass(frozen=True)
class Leaf:
    text: str | None  # None: the empty leaf ∅, which unifies with nothing


def walk(t, s):
    while isinstance(t, Var) and t in s:
        t = s[t]
    return t


def occurs(v, t, s):
    t = walk(t, s)
    if isinstance(t, Var):
        return t is v
    return isinstance(t, Con) and any(occurs(v, a, s) for a in t.args)


def unify(a, b, s):
    a, b = walk(a, s), walk(b, s)
    if a is b:
        return True
    if isinstance(a, Var):
        if occurs(a, b, s):
            return False
        s[a] = b
        return True
    if isinstance(b, Var):
        return unify(b, a, s)
    if isinstance(a, Leaf) and isinstance(b, Leaf):
        return a.text is not None and a.text == b.text
    if isinstance(a, Con) and isinstance(b, Con):
        return (a.label == b.label and len(a.args) == len(b.args)
                and all(unify(x, y, s) for x, y in zip(a.args, b.args)))
    return False


def resolve(t, s):
    t = walk(t, s)
    if isinstance(t, Con):
        return Con(t.label, tuple(resolve(a, s) for a in t.args))
    return t


def show(t):
    if isinstance(t, Var):
        return f"?{t.name}"
    if isinstance(t, Leaf):
        return "∅" if t.text is None else (t.text or "ε")
    return f"{t.label}(" + ", ".join(show(a) for a in t.args) + ")"


def freshen(t, renamed):
    if isinstance(t, Var):
        return renamed.setdefault(t, Var(t.name))
    if isinstance(t, Con):
        return Con(t.label, tuple(freshen(a, renamed) for a in t.args))
    return t


def context_term(tree, ty, variables):
    """A caller's context type; its ?p is one variable everywhere."""
    if tree[0] == "var":
        return variables.setdefault(tree[1], Var(tree[1]))
    if tree[0] == "leaf":
        return Leaf(tree[1])
    if tree[0] == "empty":
        return Leaf(None)
    if tree[0] == "arrow":
        return Con(ty, (context_term(tree[1], ty, variables), context_term(tree[2], ty, variables)))
    raise GrammarTextError(f"context type {tree}")


# ---------------------------------------------------------------------------
# Typing one tree.
# ---------------------------------------------------------------------------


class CannotType(Exception):
    pass


def _text(t):
    return t.text if isinstance(t, Tok) else " ".join(k for k in _leaf_texts(t))


def _leaf_texts(n):
    for k in n.kids:
        if isinstance(k, Tok):
            yield k.text
        else:
            yield from _leaf_texts(k)


def _target(node, paths):
    """The symbol reached by the first path in preorder, with the path's
    positions, or None."""
    best = None
    for path in paths:
        cur = node
        for i, a in path:
            if not isinstance(cur, Node) or cur.alt != a:
                break
            cur = cur.kids[i]
        else:
            pos = tuple(i for i, _ in path)
            if best is None or pos < best[0]:
                best = (pos, cur)
    return best


def _shadow(ctx, pairs):
    out = dict(ctx)
    for k, v in pairs:
        out[k] = v
    return out


def type_tree(g, paths, root, ctx0):
    """The root type (substitution applied) if the tree types, else None."""
    subst = {}

    def visit(n, start_ctx):
        rule = g.rules.get(g.rule_of.get(n.nt))
        targets, env = {}, {}
        if rule is not None:
            targets = {b: _target(n, paths.get((rule.name, b), [])) for b in rule.names()}

        def ev(t, ctx):
            """A rule type for this node; None stands for nothing."""
            kind = t[0]
            if kind == "var":
                return env.setdefault(t[1], Var(t[1]))
            if kind == "leaf":
                return Leaf(t[1])
            if kind == "empty":
                return Leaf(None)
            if kind == "arrow":
                l, r = ev(t[1], ctx), ev(t[2], ctx)
                return None if l is None or r is None else Con(g.ty, (l, r))
            tgt = targets.get(t[1])
            if tgt is None:
                return None
            if kind == "ref":
                return types.get(id(tgt[1])) if isinstance(tgt[1], Node) else None
            found = ctx.get(_text(tgt[1]))
            if found is None or kind == "ctx":
                return found
            return freshen(found, {})  # inst

        def extend(ctx, setting, before=None):
            """The context under a setting; `before` = the judged child's
            position, which every binder must precede."""
            for y, t in setting:
                tgt = targets.get(y)
                if tgt is None or (before is not None and tgt[0][0] >= before):
                    raise CannotType
                v = ev(t, ctx)
                if v is None:
                    raise CannotType
                ctx = _shadow(ctx, [(_text(tgt[1]), v)])
            return ctx

        # Which direct child is judged under a setting (the last premise on
        # a binding counts); a setting cannot reach below a direct child.
        settings = {}
        if rule is not None:
            last = {p.term: p for p in rule.premises if isinstance(p, Ascribe)}
            for b, p in last.items():
                tgt = targets.get(b)
                if p.setting and tgt is not None:
                    if len(tgt[0]) > 1:
                        raise CannotType
                    settings[tgt[0][0]] = p.setting

        cur, effects = start_ctx, []
        for k, kid in enumerate(n.kids):
            if isinstance(kid, Node):
                kid_ctx = extend(cur, settings[k], before=k) if k in settings else cur
                _, eff = visit(kid, kid_ctx)
                effects.append(eff)
                cur = _shadow(cur, eff)
        after = cur

        node_kids = [k for k in n.kids if isinstance(k, Node)]
        if rule is None:
            if g.transparent(n.nt, n.alt):
                ty, eff = types[id(node_kids[0])], [p for e in effects for p in e]
            elif node_kids:
                ty, eff = Con(n.nt, tuple(types[id(k)] for k in node_kids)), []
            else:
                ty, eff = Leaf(_text(n)), []
            types[id(n)] = ty
            return ty, eff

        for p in rule.premises:
            if isinstance(p, Ascribe):
                ctx = extend(after, p.setting)
                tgt = targets.get(p.term)
                if tgt is None or not isinstance(tgt[1], Node):
                    raise CannotType
                want = ev(p.ty, ctx)
                if want is None or not unify(want, types[id(tgt[1])], subst):
                    raise CannotType
            elif isinstance(p, Member):
                tgt = targets.get(p.name)
                if tgt is None or not _text(tgt[1]) or _text(tgt[1]) not in after:
                    raise CannotType
            else:
                a, b = ev(p.lhs, after), ev(p.rhs, after)
                if a is None or b is None or not unify(a, b, subst):
                    raise CannotType
        eff = []
        for y, t in rule.extensions:
            v = ev(t, after)
            if v is not None:
                tgt = targets.get(y)
                eff.append((_text(tgt[1]) if tgt is not None else y, v))
        ty = ev(rule.ty, after)
        if ty is None:
            raise CannotType
        types[id(n)] = ty
        return ty, eff

    # Node objects are shared between trees of one input, but within one
    # tree each occurrence is typed once; an empty span may repeat, so the
    # tree is copied to give every occurrence its own identity.
    root = _unshare(root)
    types = {}
    try:
        ty, _ = visit(root, ctx0)
    except CannotType:
        return None
    return resolve(ty, subst)


def _unshare(n):
    if isinstance(n, Tok):
        return n
    return Node(n.nt, n.alt, tuple(_unshare(k) for k in n.kids), n.start, n.end)


@dataclass
class Verdict:
    trees: int
    typed: list  # [(root type term, tree as text)] of the trees that type

    def root_types(self):
        return list(dict.fromkeys(show(t) for t, _ in self.typed))

    def admits(self, printed):
        """Whether `printed` is the root type of a tree that types. Which of
        two unified variables stands for both is not fixed, so variables
        match by position, one printed name per variable."""
        return any(_match(t, printed, 0, {}) == len(printed) for t, _ in self.typed)


def _match(t, text, pos, names):
    """The end of `t` printed at `pos` (variables renamed through `names`),
    or None."""
    if isinstance(t, Var):
        m = re.compile(r"\?\w+").match(text, pos)
        if not m or names.setdefault(t, m.group()) != m.group():
            return None
        return m.end()
    if isinstance(t, Leaf):
        s = show(t)
        end = pos + len(s)
        ok = text.startswith(s, pos) and (end == len(text) or text[end] in ",)")
        return end if ok else None
    if not text.startswith(t.label + "(", pos):
        return None
    pos += len(t.label) + 1
    for k, a in enumerate(t.args):
        if k and not text.startswith(", ", pos):
            return None
        pos = _match(a, text, pos + (2 if k else 0), names)
        if pos is None:
            return None
    return pos + 1 if text.startswith(")", pos) else None


def oracle(g, tokens, ctx_types, limit=4000):
    """All trees of `tokens` and the root types of those that type.
    `ctx_types`: [(name, type text)] as given to add_to_ctx."""
    variables, ctx0 = {}, {}
    for name, text in ctx_types:
        ctx0[name] = context_term(read_type(text, ty=g.ty), g.ty, variables)
    paths = binding_paths(g)
    trees = parse_trees(g, tokens, limit)
    typed = []
    for t in trees:
        # Γ0's variables are one per tree problem: copy them per tree.
        fresh = {}
        ctx = {k: freshen(v, fresh) for k, v in ctx0.items()}
        rt = type_tree(g, paths, t, ctx)
        if rt is not None:
            typed.append((rt, show_tree(t)))
    return Verdict(len(trees), typed)


# ---------------------------------------------------------------------------
# Generated grammars. Small pools on purpose: binding names repeat across
# nested rules, identifiers collide with keywords and context names.
# ---------------------------------------------------------------------------

BINDINGS = ("l", "r", "e", "x")
TYPE_VARS = ("a", "b", "c")
CONSTANTS = ("Int", "Bool")
KEYWORDS = ("fn", "let", "true")
IDENTIFIERS = ("a", "b", "x")
NUMBERS = ("1", "2")
CONTEXT_NAMES = ("a", "b", "f", "x", "ab")
TY_FRAGMENT = "Ty* ::= Base '->' Ty | Base\nBase ::= 'Int' | 'Bool' | '(' Ty ')'\n"


@dataclass
class Slot:
    """A bound symbol as a rule sees it: `pos` is the position of the
    top-level child that is or holds it, `depth` the length of its path."""
    name: str
    kind: str  # "node" or "tok"
    pos: int
    depth: int = 1


class _GrammarWriter:
    def __init__(self, rng):
        self.rng = rng
        self.ty = rng.random() < 0.5
        # inst() renames what the context holds; keep those entries closed
        # (no rule variables in settings or extensions) where it is used.
        self.inst = rng.random() < 0.2
        self.lines, self.blocks, self.taken = [], [], set()
        self.helpers = []  # (name, slots inside it, where parents put it)

    # names ---------------------------------------------------------------
    def fresh(self, base):
        name, k = base, 2
        while name in self.taken:
            name, k = f"{base}{k}", k + 1
        self.taken.add(name)
        return name

    def binding(self, optional=True):
        if optional and self.rng.random() < 0.2:
            return None
        return self.rng.choice(BINDINGS)

    # text ----------------------------------------------------------------
    def prod(self, nt, alts, rule=None):
        head = f"{nt}({rule})" if rule else nt
        self.lines.append(f"{head} ::= " + " | ".join(alts))

    def rule_prod(self, nt, alts, slots, shape=None):
        rule = nt.lower()
        self.prod(nt, alts, rule)
        premises, conclusion = self.rule(slots, shape)
        self.blocks.append((premises + "\n" if premises else "") + f"----------- ({rule})\n{conclusion}")

    # types ---------------------------------------------------------------
    def var(self):
        return "?" + self.rng.choice(TYPE_VARS)

    def const(self):
        return f"'{self.rng.choice(CONSTANTS)}'"

    def simple(self):
        r = self.rng.random()
        if self.inst:
            return self.const()
        if r < 0.45:
            return self.var()
        if r < 0.75 or not self.ty:
            return self.const()
        return f"{self.var()} -> {self.rng.choice([self.var(), self.const()])}"

    def arrow(self, toks):
        parts = [self.rng.choice([self.var, self.var, self.const])() for _ in range(2)]
        if toks and self.rng.random() < 0.2:
            parts[0] = f"Γ({self.rng.choice(toks).name})"
        if self.rng.random() < 0.15:
            return f"({parts[0]} -> {parts[1]}) -> {self.var()}"
        return f"{parts[0]} -> {parts[1]}"

    def lookup(self, toks):
        form = "inst" if self.inst and self.rng.random() < 0.5 else "Γ"
        return f"{form}({self.rng.choice(toks).name})"

    def any_type(self, toks, refs):
        r = self.rng.random()
        if r < 0.4:
            return self.var()
        if r < 0.6:
            return self.const()
        if r < 0.78 and self.ty:
            return self.arrow(toks)
        if r < 0.9 and toks:
            return self.lookup(toks)
        if refs:
            return self.rng.choice(refs)
        return self.var()

    # rules ---------------------------------------------------------------
    def rule(self, slots, shape):
        """(premise line, conclusion line) for a rule over `slots`: often the
        usual rule of its shape, otherwise random premises over the slots."""
        rng = self.rng
        nodes = [s for s in slots if s.kind == "node" and s.name]
        toks = [s for s in slots if s.kind == "tok" and s.name]
        by = {s.name: s for s in reversed(slots) if s.name}
        if shape and rng.random() < 0.55:
            out = self.shaped(shape, nodes, toks)
            if out:
                return out
        # Only top-level bindings make a bare name a reference to a child.
        refs = sorted({s.name for s in nodes if s.depth == 1 and by[s.name].kind == "node"})
        premises, judged = [], set()
        for s in nodes:
            if s.name in judged or rng.random() < 0.25:
                continue
            judged.add(s.name)
            setting = ""
            binders = [t for t in toks if t.pos < s.pos]
            if rng.random() < 0.07:
                binders = toks  # also binders after the child, or none at all
            if binders and rng.random() < (0.5 if s.depth == 1 else 0.1):
                for t in rng.sample(binders, k=min(len(binders), rng.choice([1, 1, 2]))):
                    setting += f"[{t.name}:{self.simple()}]"
            premises.append(f"Γ{setting} ⊢ {s.name} : {self.any_type(toks, refs)}")
        for s in toks + [n for n in nodes if rng.random() < 0.1]:
            if rng.random() < 0.35 and f"{s.name} ∈ Γ" not in premises:
                premises.append(f"{s.name} ∈ Γ")
        if rng.random() < 0.3:
            rhs = self.const() if rng.random() < 0.4 else self.var()
            lhs = self.lookup(toks) if toks and rng.random() < 0.3 else self.var()
            premises.append(f"{lhs} = {rhs}")
        rng.shuffle(premises)
        used_vars = sorted(set(re.findall(r"\?\w+", " ".join(premises))))
        r = rng.random()
        if r < 0.35 and used_vars:
            ty = rng.choice(used_vars)
        elif r < 0.55:
            ty = self.const()
        elif r < 0.7 and self.ty:
            ty = self.arrow(toks)
        elif r < 0.85 and toks:
            ty = self.lookup(toks)
        elif r < 0.93 and refs:
            ty = rng.choice(refs)
        else:
            ty = self.var()
        if rng.random() < 0.25 and (toks or rng.random() < 0.3):
            names = {s.name for s in slots if s.name}
            binder = rng.choice(toks).name if toks and rng.random() < 0.85 else rng.choice(
                [b for b in BINDINGS if b not in names] or BINDINGS)
            ty = f"Γ → Γ[{binder}:{self.simple() if rng.random() < 0.5 else self.var_or_const()}] ⊢ {ty}"
        return ", ".join(premises), ty

    def var_or_const(self):
        return self.const() if self.inst else self.rng.choice([self.var(), self.const()])

    def shaped(self, shape, nodes, toks):
        """The rule a language designer would write for this shape."""
        rng, ty = self.rng, self.ty
        n = [s.name for s in nodes if s.depth == 1]
        t = [s.name for s in toks]
        if shape == "const":
            return "", self.const()
        if shape == "var" and t:
            prem = f"{t[0]} ∈ Γ" if rng.random() < 0.6 else ""
            return prem, self.lookup(toks[:1])
        if shape == "binary" and len(n) >= 2:
            l, r = n[0], n[1]
            pick = rng.randrange(5 if ty else 4)
            if pick == 0:
                return f"Γ ⊢ {l} : 'Int', Γ ⊢ {r} : 'Int'", "'Int'"
            if pick == 1:
                return f"Γ ⊢ {l} : ?a, Γ ⊢ {r} : ?a", "?a"
            if pick == 2:
                return f"Γ ⊢ {l} : ?a, Γ ⊢ {r} : ?b, ?a = ?b", "?b"
            if pick == 3:
                # Constrains the children's variables without showing them.
                return f"Γ ⊢ {l} : ?a, Γ ⊢ {r} : ?a", self.const()
            return f"Γ ⊢ {l} : ?a -> ?b, Γ ⊢ {r} : ?a", "?b"
        if shape == "binary" and len(n) == 1:
            # The other child is unbound: its equations still count.
            return f"Γ ⊢ {n[0]} : {self.const()}", self.const()
        if shape == "lam" and n and t and not self.inst:
            return f"Γ[{t[0]}:?a] ⊢ {n[-1]} : ?b", "?a -> ?b" if ty else "?b"
        if shape == "decl" and n and t:
            ext = "'Int'" if self.inst else "?t"
            return f"Γ ⊢ {n[-1]} : ?t", f"Γ → Γ[{t[0]}:{ext}] ⊢ ?t"
        if shape == "seq" and len(n) >= 2:
            return f"Γ ⊢ {n[0]} : ?u, Γ ⊢ {n[1]} : ?r", "?r"
        return None

    # productions ---------------------------------------------------------
    def b(self, name):
        return f"[{name}]" if name else ""

    def leaf(self, kind):
        rng = self.rng
        if kind == "num":
            nt = self.fresh("Num")
            if rng.random() < 0.15:
                self.prod(nt, ["/[0-9]+/"])  # typed by its own text
            else:
                x = self.binding(optional=False)
                self.rule_prod(nt, [f"/[0-9]+/[{x}]"], [Slot(x, "tok", 0)], "const")
            return nt
        if kind == "var":
            nt, x = self.fresh("Var"), self.binding(optional=False)
            self.rule_prod(nt, [f"/[a-z]+/[{x}]"], [Slot(x, "tok", 0)], "var")
            return nt
        nt, kw = self.fresh("Kw"), rng.choice(KEYWORDS)
        self.rule_prod(nt, [f"'{kw}'"], [], "const")
        return nt

    def helper(self):
        """A rule-less nonterminal holding bound symbols; often shared."""
        if self.helpers and self.rng.random() < 0.4:
            return self.rng.choice(self.helpers)[:2]
        h, x, y = self.fresh("H"), self.binding(False), self.binding(False)
        kind = self.rng.randrange(6)
        if kind == 0:
            alts, slots = [f"':' Atom[{x}]"], [Slot(x, "node", 1)]
        elif kind == 1:
            alts, slots = [f"'=' /[a-z]+/[{x}]"], [Slot(x, "tok", 1)]
        elif kind == 2:
            alts, slots = [f"':' Atom[{x}]", "'!'"], [Slot(x, "node", 1)]
        elif kind == 3:
            alts, slots = [f"'fn' /[a-z]+/[{x}]"], [Slot(x, "tok", 1)]
        elif kind == 4:
            alts, slots = [f"Atom[{x}]"], [Slot(x, "node", 0)]
        else:
            alts, slots = [f"Atom[{x}] ',' Atom[{y}]"], [Slot(x, "node", 0), Slot(y, "node", 2)]
        self.prod(h, alts)
        self.helpers.append((h, slots, self.rng.randrange(3)))
        return h, slots

    def operand(self, tops):
        """Mostly Atom; sometimes an earlier form, so that rules sit over
        other rules' nodes (bound or not)."""
        return self.rng.choice(tops) if tops and self.rng.random() < 0.3 else "Atom"

    def compound(self, kind, tops):
        """Adds one compound form; returns the nonterminal E offers."""
        rng, b = self.rng, self.b
        if kind in ("left", "app"):
            op, sm = self.fresh("App" if kind == "app" else "Op"), self.fresh("Fun" if kind == "app" else "Sum")
            l, r, sym = self.binding(), self.binding(), "@" if kind == "app" else rng.choice("+*")
            self.rule_prod(op, [f"{sm}{b(l)} '{sym}' {self.operand(tops)}{b(r)}"],
                           [Slot(l, "node", 0), Slot(r, "node", 2)], "binary")
            self.prod(sm, [op, "Atom"])
            return sm
        if kind == "right":
            op, ls = self.fresh("Cons"), self.fresh("List")
            l, r = self.binding(), self.binding()
            self.rule_prod(op, [f"{self.operand(tops)}{b(l)} ',' {ls}{b(r)}"],
                           [Slot(l, "node", 0), Slot(r, "node", 2)], "binary")
            self.prod(ls, [op, "Atom"])
            return ls
        if kind == "helper":
            op = self.fresh("Ann")
            h, inner = self.helper()
            l, hb = self.binding(), self.binding() if rng.random() < 0.3 else None
            # Parents that share a helper at the same place predict it at
            # the same position, with different obligations.
            where = next(w for name, _, w in self.helpers if name == h)
            if rng.random() < 0.3:
                where = rng.randrange(3)
            x = self.operand(tops)
            if where == 0:
                alt, hpos, other = f"{x}{b(l)} {h}{b(hb)}", 1, 0
            elif where == 1:
                alt, hpos, other = f"{h}{b(hb)} '.' {x}{b(l)}", 0, 2
            else:
                alt, hpos, other = f"'<' {h}{b(hb)} '>' {x}{b(l)}", 1, 3
            slots = [Slot(l, "node", other)] + [Slot(s.name, s.kind, hpos, 2) for s in inner]
            if hb:
                slots.append(Slot(hb, "node", hpos))
            slots.sort(key=lambda s: s.pos)
            self.rule_prod(op, [alt], slots, "binary")
            return op
        if kind == "lam":
            lam, x, e = self.fresh("Lam"), self.binding(False), self.binding(False)
            self.rule_prod(lam, [f"'fn' /[a-z]+/[{x}] '.' E[{e}]"],
                           [Slot(x, "tok", 1), Slot(e, "node", 3)], "lam")
            return lam
        if kind == "pair":
            # Rule-less, over typed children (which may export equations).
            pair, parts = self.fresh("Pair"), tops + ["Atom", "Atom"]
            self.prod(pair, [f"{rng.choice(parts)} ',' {rng.choice(parts)}"]
                      + (["Atom ';'"] if rng.random() < 0.3 else []))
            return pair
        if kind == "amb":
            # Two nonterminals over the same tokens, with rules of their own.
            first, x = None, self.operand(tops)
            for _ in range(2):
                nt, l = self.fresh("Q"), self.binding()
                self.rule_prod(nt, [f"{x}{b(l)} '?'"], [Slot(l, "node", 0)], None)
                first = first or nt
            return first + "|" + nt
        raise ValueError(kind)

    def let(self, expr):
        """Declarations whose conclusions extend the context of what follows."""
        rng, b = self.rng, self.b
        decl, prog = self.fresh("Decl"), self.fresh("Prog")
        x, v = self.binding(False), self.binding(False)
        self.rule_prod(decl, [f"'let' /[a-z]+/[{x}] '=' Atom[{v}]"],
                       [Slot(x, "tok", 1), Slot(v, "node", 3)], "decl")
        if rng.random() < 0.6:
            seq, d, p = self.fresh("Seq"), self.binding(), self.binding()
            self.rule_prod(seq, [f"{decl}{b(d)} ';' {prog}{b(p)}"],
                           [Slot(d, "node", 0), Slot(p, "node", 2)], "seq")
            return prog, [seq, expr]
        return prog, [f"{decl} ';' {prog}", expr]


def make_grammar(rng):
    """(grammar text, context entries) for one generated language."""
    w = _GrammarWriter(rng)
    leaves = [w.leaf(k) for k in rng.sample(["num", "var", "kw", "num", "var"], rng.randint(1, 3))]
    if rng.random() < 0.3:
        leaves.append("'(' E ')'")
    tops = []
    for kind in rng.sample(["left", "right", "helper", "lam", "pair", "amb", "app", "helper"],
                           rng.randint(1, 3)):
        if kind in ("lam", "app") and not w.ty and rng.random() < 0.5:
            continue
        tops.extend(w.compound(kind, tops).split("|"))
    w.prod("Atom", leaves)
    exprs = tops + (["Atom"] if rng.random() < 0.7 or not tops else [])
    starts = None
    if rng.random() < 0.25:
        prog, alts = w.let("E")
        starts = (prog, alts)
    w.prod("E", exprs)
    if starts:
        w.prod(*starts)
    text = (TY_FRAGMENT + "\n" if w.ty else "") + "\n".join(w.lines) + "\n\n" + "\n\n".join(w.blocks) + "\n"
    ctx = []
    for name in rng.sample(CONTEXT_NAMES, rng.randint(0, 3)):
        pool = ["?p", "?q"] + (["Int", "Bool", "Int", "Int -> Bool", "?p -> ?p", "?p -> Int",
                                "(Int -> Int) -> Bool"] if w.ty else [])
        ctx.append((name, rng.choice(pool)))
    return text, ctx


# ---------------------------------------------------------------------------
# Inputs: sentences of the grammar, their mutations, and random strings.
# ---------------------------------------------------------------------------


def _token_pool(g, sym):
    if sym.kind == "lit":
        return [sym.text]
    words = NUMBERS if sym.text == "[0-9]+" else IDENTIFIERS + KEYWORDS
    return [w for w in words if sym.matches(w)] or [sym.text]


def make_inputs(g, rng, count, max_tokens=7):
    minlen = _min_lengths(g)
    vocab = sorted({t for alts in g.prods.values() for alt in alts for s in alt
                    if s.kind != "nt" for t in _token_pool(g, s)})

    def derive(nt, depth, out):
        alts = g.prods[nt]
        if depth > 4:
            best = min(sum(1 if s.kind != "nt" else minlen[s.text] for s in a) for a in alts)
            alts = [a for a in alts if sum(1 if s.kind != "nt" else minlen[s.text] for s in a) == best]
        for s in rng.choice(alts):
            if s.kind == "nt":
                derive(s.text, depth + 1, out)
            else:
                out.append(rng.choice(_token_pool(g, s)))
            if len(out) > max_tokens:
                raise TooManyTrees

    def sentence():
        for _ in range(20):
            out = []
            try:
                derive(g.start, 0, out)
                return out
            except TooManyTrees:
                continue
        return None

    seen, inputs = set(), []
    for _ in range(count * 4):
        if len(inputs) >= count:
            break
        r = rng.random()
        toks = sentence()
        if toks is None or r > 0.85:
            toks = [rng.choice(vocab) for _ in range(rng.randint(1, 5))]
        elif r > 0.6 and toks:
            i = rng.randrange(len(toks))
            op = rng.randrange(4)
            if op == 0 and len(toks) > 1:
                del toks[i]
            elif op == 1:
                toks.insert(i, rng.choice(vocab))
            elif op == 2:
                toks[i] = rng.choice(vocab)
            elif i + 1 < len(toks):
                toks[i], toks[i + 1] = toks[i + 1], toks[i]
        text = " ".join(toks)
        if toks and len(toks) <= max_tokens and text not in seen:
            seen.add(text)
            inputs.append(text)
    return inputs


# ---------------------------------------------------------------------------
# Comparing with the engine.
# ---------------------------------------------------------------------------

TYPED_BUT_SHOULD_NOT = "typed-but-should-not"
NOT_TYPED_BUT_SHOULD = "not-typed-but-should"
WRONG_ROOT_TYPE = "wrong-root-type"
KINDS = (TYPED_BUT_SHOULD_NOT, NOT_TYPED_BUT_SHOULD, WRONG_ROOT_TYPE)


@dataclass
class Case:
    grammar: str
    ctx: list  # [(name, type text)], in add_to_ctx order
    input: str


@dataclass
class Finding:
    kind: str
    case: Case
    status: str
    root_type: str | None
    verdict: Verdict

    def describe(self):
        c, v = self.case, self.verdict
        ctx = ", ".join(f"{n} : {t}" for n, t in c.ctx) or "(empty)"
        lines = [
            f"{self.kind}: input {c.input!r}",
            "grammar:", *("    " + line for line in c.grammar.rstrip().splitlines()),
            f"context: {ctx}",
            f"engine: status {self.status}, root type {self.root_type}",
            f"rules: {v.trees} tree(s), {len(v.typed)} of them type",
        ]
        lines += [f"    {show(rt)}  from  {tree}" for rt, tree in v.typed[:6]]
        last = c.input.split()[-1] if c.input.split() else ""
        longer = [n for n, _ in c.ctx if n != last and n.startswith(last)]
        if last and longer:
            lines.append(f"note: the last token {last!r} is a proper prefix of the context "
                         f"name(s) {', '.join(longer)}; the rules look names up exactly")
        adds = "".join(f"; s.add_to_ctx({n!r}, {t!r})" for n, t in c.ctx)
        lines.append(f"reproduce: s = tavrel.Synthesizer(GRAMMAR){adds}; "
                     f"s.set_input({c.input!r}); print(s.status(), s.root_type())")
        return "\n".join(lines)


class Unusable(Exception):
    """The case cannot be checked: grammar refused, cycles, too many trees."""


def engine_type_text(term):
    # Instantiated variables carry a numeric suffix; names are compared
    # without it, as the rules never see it.
    return None if term is None else re.sub(r"%\d+", "", str(term))


class Checker:
    """One grammar loaded both ways, ready to check inputs."""

    def __init__(self, tavrel, grammar_text, ctx):
        try:
            self.synth = tavrel.Synthesizer(grammar_text)
        except ValueError as e:
            raise Unusable(f"load: {e}") from None
        self.grammar = read_grammar(grammar_text)
        if not cycle_free(self.grammar):
            raise Unusable("unit or nullable cycle")
        self.ctx = []
        for name, ty in ctx:
            try:
                self.synth.add_to_ctx(name, ty)
            except ValueError:
                continue  # a type this grammar cannot write
            self.ctx.append((name, ty))
        self.text = grammar_text
        self.spg = self.synth.grammar()

    def check(self, text, limit=4000):
        """A Finding, or None when the engine agrees; `Unusable` when the
        input has more trees than `limit`."""
        try:
            tokens = [s.text for s in self.spg.tokenize(text)]
        except (ValueError, RuntimeError) as e:
            raise Unusable(f"tokenize: {e}") from None
        try:
            verdict = oracle(self.grammar, tokens, self.ctx, limit)
        except TooManyTrees:
            raise Unusable("too many trees") from None
        self.synth.set_input(text)
        status = self.synth.status()
        root = engine_type_text(self.synth.root_type())
        typed = status == "typed"
        kind = None
        if typed and not verdict.typed:
            kind = TYPED_BUT_SHOULD_NOT
        elif not typed and verdict.typed:
            kind = NOT_TYPED_BUT_SHOULD
        elif typed and not verdict.admits(root or ""):
            kind = WRONG_ROOT_TYPE
        self.last = verdict
        if kind is None:
            return None
        return Finding(kind, Case(self.text, list(self.ctx), text), status, root, verdict)


@dataclass
class Report:
    grammars: int = 0
    refused: int = 0
    inputs: int = 0
    skipped_inputs: int = 0
    typed: int = 0  # inputs some tree of which types
    findings: list = field(default_factory=list)
    refusals: dict = field(default_factory=dict)

    def counts(self):
        return {k: sum(f.kind == k for f in self.findings) for k in KINDS}

    def summary(self):
        lines = [f"grammars: {self.grammars} generated, {self.refused} not usable",
                 f"inputs checked: {self.inputs} ({self.typed} typed by the rules), "
                 f"{self.skipped_inputs} skipped (too many trees)",
                 f"disagreements: {len(self.findings)}"]
        lines += [f"  {k}: {n}" for k, n in self.counts().items()]
        return "\n".join(lines)


def run(tavrel, seed, grammars, inputs_per_grammar, stop_at_first=False, progress=None):
    """Generates `grammars` languages from `seed` and checks
    `inputs_per_grammar` inputs of each against the engine."""
    report = Report()
    for i in range(grammars):
        rng = random.Random(f"{seed}/{i}")
        text, ctx = make_grammar(rng)
        report.grammars += 1
        try:
            checker = Checker(tavrel, text, ctx)
        except Unusable as e:
            report.refused += 1
            report.refusals[str(e)[:60]] = report.refusals.get(str(e)[:60], 0) + 1
            continue
        for w in make_inputs(checker.grammar, rng, inputs_per_grammar):
            try:
                finding = checker.check(w)
            except Unusable:
                report.skipped_inputs += 1
                continue
            report.inputs += 1
            report.typed += bool(checker.last.typed)
            if finding:
                report.findings.append(finding)
                if stop_at_first:
                    return report
        if progress:
            progress(i, report)
    return report


# ---------------------------------------------------------------------------
# Shrinking a disagreement to a smaller one of the same kind.
# ---------------------------------------------------------------------------


def _reachable_text(text):
    """Drops production lines and rule blocks that the start cannot reach."""
    g = read_grammar(text)
    keep, todo = set(), [g.start] + ([g.ty] if g.ty else [])
    while todo:
        nt = todo.pop()
        if nt in keep or nt not in g.prods:
            continue
        keep.add(nt)
        todo += [s.text for alt in g.prods[nt] for s in alt if s.kind == "nt"]
        if g.ty == nt:
            todo += [s.text for alt in g.prods[nt] for s in alt if s.kind == "nt"]
    rules = {g.rule_of[nt] for nt in keep if nt in g.rule_of}
    out = []
    for block in text.split("\n\n"):
        lines = []
        for line in block.splitlines():
            m = re.match(r"\s*(\w+)", line)
            if "::=" in line and m and m.group(1) not in keep:
                continue
            lines.append(line)
        name = re.search(r"---.*\((\w+)\)", block)
        if name and name.group(1) not in rules:
            continue
        if lines:
            out.append("\n".join(lines))
    return "\n\n".join(out) + "\n"


def _grammar_edits(text):
    """Smaller variants of a grammar text: a premise, an alternative, an
    extension or a whole rule-less form fewer."""
    lines = text.split("\n")
    for i, line in enumerate(lines):
        if "::=" in line:
            head, rhs = line.split("::=", 1)
            alts = rhs.split("|")
            for k in range(len(alts)):
                if len(alts) > 1:
                    yield "\n".join(lines[:i] + [head + "::=" + "|".join(alts[:k] + alts[k + 1:])] + lines[i + 1:])
        elif i + 1 < len(lines) and "---" in lines[i + 1] and line.strip():
            premises = [p for p in line.split(",")]
            for k in range(len(premises)):
                rest = ",".join(premises[:k] + premises[k + 1:]).strip()
                yield "\n".join(lines[:i] + ([rest] if rest else []) + lines[i + 1:])
        elif i > 0 and "---" in lines[i - 1] and "→" in line:
            yield "\n".join(lines[:i] + [line.split("⊢", 1)[1].strip()] + lines[i + 1:])


def shrink(tavrel, finding, budget=400):
    """Greedy: keep any smaller case that shows the same kind of
    disagreement."""
    best = finding

    def attempt(grammar, ctx, text):
        nonlocal budget
        budget -= 1
        try:
            grammar = _reachable_text(grammar)
            found = Checker(tavrel, grammar, ctx).check(text)
        except (Unusable, GrammarTextError, AssertionError, KeyError, AttributeError):
            return None
        return found if found and found.kind == finding.kind else None

    progress = True
    while progress and budget > 0:
        progress = False
        c = best.case
        candidates = [(c.grammar, c.ctx[:k] + c.ctx[k + 1:], c.input) for k in range(len(c.ctx))]
        toks = c.input.split()
        candidates += [(c.grammar, c.ctx, " ".join(toks[:k] + toks[k + 1:]))
                       for k in range(len(toks)) if len(toks) > 1]
        candidates += [(g, c.ctx, c.input) for g in _grammar_edits(c.grammar)]
        for cand in candidates:
            if budget <= 0:
                break
            found = attempt(*cand)
            if found:
                best, progress = found, True
                break
    best.case.grammar = _reachable_text(best.case.grammar)
    return best


def shape(finding):
    """The case with names, numbers and constants abstracted, so that
    findings that differ only in those group together."""
    c = finding.case
    text = c.grammar + "|" + " ".join(f"{n}:{t}" for n, t in c.ctx) + "|" + c.input
    text = re.sub(r"\[(\w+)\]", "[B]", text)
    text = re.sub(r"\b(Γ|inst)\(\w+\)", r"\1(B)", text)
    text = re.sub(r"\?\w+", "?V", text)
    text = re.sub(r"\b(Int|Bool)\b", "T", text)
    text = re.sub(r"\b[0-9]+\b", "N", text)
    return finding.kind + ":" + re.sub(r"\b[a-z]\b|\bab\b", "b", text)
