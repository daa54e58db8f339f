"""A recorded corpus of everything a parse shows from Python.

Each group is a list of (grammar, input) cases, run in order in a process
of its own, so the process-wide counters of the typing domain (rule
instances, variable names) start from the same state every time. For each
case the listing holds the status, the tree text or its error, the Ast with
every node reachable from the roots (ids, evidence, spans, children), the
types of those evidence ids, the root type, the answers of try_feed and
mask, and the status after feeding the tokens one by one.

    python3.13 parse_corpus.py --write DIR   # regenerate (keeps stable cases only)
    python3.13 parse_corpus.py --group NAME  # print one group's listing
"""

import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from grammar_fixtures import ARITH, TYPED_LANGUAGE  # noqa: E402
from synth_fixtures import DECL_USE, LAMBDA, PARENS, TWO_ROOTS, grammar_file  # noqa: E402

ARITH_LR = grammar_file("arith_lr.tav")
JSON = grammar_file("json.tav")
RLIST = grammar_file("rlist.tav")
LLIST = "L ::= L 'x' | 'x'\n"
TLIST = grammar_file("tlist.tav")

# Typed with mixed element types: strings and numbers must not mix.
MIXED_LIST = """Num(num) ::= /[0-9]+/[n]
Str(str) ::= /"[a-z]*"/[s]
Elem ::= Num | Str
Cons(cons) ::= Elem[h] ',' List[t]
List ::= Cons | Elem

----------- (num)
'Int'

----------- (str)
'Str'

Γ ⊢ h : ?a, Γ ⊢ t : ?a
----------- (cons)
?a
"""

# Empty alternatives, nullable chains and an ambiguous concatenation.
NULLABLE = """A ::= 'a' A | ε
B ::= A A | 'b'
S ::= B 'c' | B
"""

# Every way of splitting a sum: ambiguous, with a cycle through a unit rule.
AMBIG = """E ::= E '+' E | N | '(' E ')'
N ::= /[0-9]+/ | E
"""

# Keywords that the identifier pattern also matches; partial last tokens.
KEYWORDS = """Id ::= /[a-z]+/
Stmt ::= 'let' Id '=' Id | 'print' Id | Id
Prog ::= Stmt ';' Prog | Stmt
"""


def tokens_of(grammar_vocab, rng, n):
    return [rng.choice(grammar_vocab) for _ in range(n)]


FIXED = [
    ("parens", PARENS, ["(", ")", "x"], ["", "x", "(x)", "((x))", "(((x)))", "(x", "((x)", "x)", "()", "(x) x"]),
    ("two_roots", TWO_ROOTS, ["a"], ["", "a", "a a", "b"]),
    ("decl_use", DECL_USE, ["let", "x", "y", "ab"],
     ["let x x", "let x y", "let ab ab", "let", "let x", "le", "x", "let x xy", "let let let"]),
    ("lambda", LAMBDA, ["fn", "x", ":", "Int", "=>", "(", ")", "let", "=", "in", "1", "Nat", "->", "y"],
     ["1", "x", "fn x : Int => x", "fn x : Nat => x", "let x = 1 in x", "let x = 1 in y",
      "( fn x : Int => x 1 )", "( fn x : Int -> Int => x 1 )", "fn f : Int -> Int => ( f 3 )",
      "let f = fn x : Int => x in ( f 2 )", "fn x : Int => ( x x )", "let x = 1 in", "fn x : (Int", "l", "fn"]),
    ("let_lang", LAMBDA, ["fn", "a", ":", "Bool", "=>", "(", ")", "let", "=", "in", "7", "->", "b"],
     ["let a = 7 in let b = a in b", "fn a : Bool -> Int => a", "( fn a : Int => a 7 )",
      "let a = fn b : Int => b in ( a a )", "let a = 7 in ( a", "fn a : ( Int -> Int ) => ( a 1 )", "let a"]),
    ("typed_language", TYPED_LANGUAGE, ["let", "x", ":", "int", "=", "1", ";", "print", "true", "(", ")", "->"],
     ["let x : int = 1 ;", "print x ;", "let x : int = 1 ; print x ;", "print f ( x ) ;",
      "let f : int -> bool = true ; print f 1 ;", "print", "let x : (int) = 2 ;", "print tru"]),
    ("arith_rr", ARITH, ["1", "+", "(", ")", "23"], ["1", "1+2", "1 + (2 + 3)", "((1)) + 2 + 3", "1 +", "(1 + 2"]),
    ("arith_lr", ARITH_LR, ["1", "+", "-", "*", "/", "(", ")"],
     ["1", "1 + 2 * 3", "1 - 2 - 3 / 4", "( 1 + 2 ) * 3", "1 +", "1 * ( 2", "((1))", "1 2"]),
    ("json", JSON, ["{", "}", "[", "]", ",", ":", '"k"', "1", "true", "null", "-2.5"],
     ['{ "k" : [ 1 , -2.5 , true , null ] }', "[ ]", "{ }", '[ [ ] , { } , "v" ]', '{ "k" : 1 , "j" : { } }',
      "[ 1 ,", '{ "k" :', "tr", "[ 1 2 ]", "nul"]),
    ("rlist", RLIST, ["x"], ["x", "x x", "x x x x x", " ".join(["x"] * 20), "", "y"]),
    ("llist", LLIST, ["x"], ["x", "x x x", " ".join(["x"] * 20)]),
    ("tlist", TLIST, ["1", ",", "22"], ["1", "1 , 2", "1 , 2 , 3 , 4 , 5", "1 ,", "1 , , 2", ", 1"]),
    ("mixed_list", MIXED_LIST, ["1", ",", '"a"', '"bc"'],
     ["1 , 2", '"a" , "b"', '1 , "a"', '"a" , 1 , 2', '1 , 2 , "', '"a" ,']),
    ("nullable", NULLABLE, ["a", "b", "c"], ["", "a", "c", "a a c", "b", "b c", "a b", "a a a"]),
    ("ambig", AMBIG, ["1", "+", "(", ")"], ["1", "1 + 2", "1 + 2 + 3", "( 1 + 2 ) + 3", "1 +"]),
    ("keywords", KEYWORDS, ["let", "x", "=", "print", ";", "le", "pri"],
     ["let x = y", "print x ; x", "let", "le", "let x = y ; print", "let ; x", "print print", "x ; pri"]),
]

BIGGER = [
    ("arith_lr_big", ARITH_LR, 99, 0),
    ("json_big", JSON, 100, 1),
    ("rlist_big", RLIST, 60, 2),
    ("tlist_big", TLIST, 40, 3),
]


def arith_text(n, rng):
    out, depth = [], 0
    while len(out) < n - 1:
        if rng.random() < 0.2 and len(out) < n - 6:
            out.append("(")
            depth += 1
            continue
        out.append(str(rng.randint(0, 99)))
        if depth and rng.random() < 0.3:
            out.append(")")
            depth -= 1
        out.append(rng.choice("+-*/"))
    out.append("7")
    out.extend(")" * depth)
    return " ".join(out)


def json_text(n, rng):
    out = ["["]
    while len(out) < n - 2:
        r = rng.random()
        if r < 0.2:
            out += ["{", '"k%d"' % rng.randint(0, 9), ":", str(rng.randint(0, 9)), "}"]
        elif r < 0.4:
            out += ["[", "true", ",", "null", "]"]
        else:
            out.append('"v%d"' % rng.randint(0, 99))
        out.append(",")
    out.append("false")
    out.append("]")
    return " ".join(out)


def bigger_inputs(name, n, seed):
    rng = random.Random(seed)
    if name.startswith("arith"):
        return [arith_text(n, rng)]
    if name.startswith("json"):
        return [json_text(n, rng)]
    if name.startswith("rlist"):
        return [" ".join(["x"] * n), " ".join(["x"] * (n // 2)) + " x"]
    return [" , ".join(str(i) for i in range(n // 2)), " , ".join(str(i) for i in range(n // 2)) + " ,"]


RANDOM_TERMINALS = ["'a'", "'b'", "'c'", "/[0-9]+/", "/[a-c]+/", "'ab'"]
RANDOM_VOCAB = ["a", "b", "c", "ab", "12", "ca", "x"]


def random_grammar(seed):
    rng = random.Random(seed)
    nts = ["S", "A", "B", "C"][: rng.randint(1, 4)]
    lines = []
    for nt in reversed(nts):  # the start is the last left-hand side: S
        alts = []
        for _ in range(rng.randint(1, 3)):
            k = rng.choice([0, 1, 1, 2, 2, 3])
            syms = []
            for _ in range(k):
                if rng.random() < 0.45:
                    syms.append(rng.choice(nts))
                else:
                    syms.append(rng.choice(RANDOM_TERMINALS))
            alts.append(" ".join(syms) if syms else "ε")
        lines.append("%s ::= %s" % (nt, " | ".join(alts)))
    return "\n".join(lines) + "\n"


SAMPLE_TEXT = {"'a'": "a", "'b'": "b", "'c'": "c", "/[0-9]+/": "12", "/[a-c]+/": "ca", "'ab'": "ab"}


def sampled_inputs(grammar, seed, count):
    """Sentences drawn from the grammar itself (most random texts are dead)."""
    rules = {}
    for line in grammar.splitlines():
        lhs, rhs = line.split(" ::= ")
        rules[lhs] = [alt.split() for alt in rhs.split(" | ")]
    rng = random.Random(seed * 104729 + 3)
    out = []
    for _ in range(count):
        toks, stack, budget = [], ["S"], 30
        while stack and budget:
            sym = stack.pop()
            budget -= 1
            if sym in rules:
                alts = rules[sym]
                alt = rng.choice(alts) if budget > 10 else min(alts, key=len)
                stack.extend(reversed([x for x in alt if x != "ε"]))
            else:
                toks.append(SAMPLE_TEXT[sym])
        out.append(" ".join(toks))
    return out


def random_inputs(seed, vocab, count, longest):
    rng = random.Random(seed * 7919 + 1)
    out = []
    for _ in range(count):
        toks = tokens_of(vocab, rng, rng.randint(0, longest))
        text = " ".join(toks)
        if toks and rng.random() < 0.25:
            text = text[:-1]  # a partial last token
        out.append(text)
    return out


def groups():
    """name -> list of (grammar, input, candidates)."""
    out = {}
    for name, grammar, vocab, inputs in FIXED:
        extra = random_inputs(len(name), vocab, 8, 7)
        out[name] = [(grammar, text, vocab) for text in inputs + extra]
    for name, grammar, n, seed in BIGGER:
        out[name] = [(grammar, text, []) for text in bigger_inputs(name, n, seed)]
    for chunk in range(4):
        cases = []
        for seed in range(chunk * 25, chunk * 25 + 25):
            grammar = random_grammar(seed)
            for text in sampled_inputs(grammar, seed, 3) + random_inputs(seed, RANDOM_VOCAB, 3, 5):
                cases.append((grammar, text, RANDOM_VOCAB))
        out["random%d" % chunk] = cases
    return out


def outcome(fn):
    try:
        return repr(fn())
    except Exception as e:  # the error's kind and text are part of the record
        return "%s: %s" % (type(e).__name__, e)


def node_line(n):
    return "node %d eid=%d %s nt=%s span=%d..%d rhs=%d n=%d text=%r children=%s" % (
        n.nodeid, n.evidence, "complete" if n.is_complete() else "open", n.nt_name(), n.start, n.end, n.rhs,
        n.child_count(), n.text, [repr(c) for c in n.children])


def observe_ast(s, out):
    try:
        a = s.ast()
    except Exception as e:
        out.append("ast: %s: %s" % (type(e).__name__, e))
        return
    out.append("ast: %r count=%d complete=%s" % (a, a.node_count(), a.is_complete()))
    roots = a.roots
    out.append("roots: %s" % [r.nodeid for r in roots])
    seen, stack, nodes = set(), list(reversed(roots)), {}
    while stack:
        n = stack.pop()
        if n.nodeid in seen:
            continue
        seen.add(n.nodeid)
        nodes[n.nodeid] = n
        for c in reversed(n.children):
            if c.kind == "node":
                stack.append(c.node)
    evidence = set()
    for i in sorted(nodes):
        out.append(node_line(nodes[i]))
        evidence.add(nodes[i].evidence)
    for e in sorted(evidence):
        out.append("type_of %d = %s" % (e, outcome(lambda: a.type_of(e))))


def observe(grammar, text, candidates):
    from tavrel import Synthesizer
    out = ["== input %r" % text]
    try:
        s = Synthesizer(grammar, text)
    except Exception as e:
        out.append("load: %s: %s" % (type(e).__name__, e))
        return out
    out.append("status: " + outcome(s.status))
    out.append("complete: " + outcome(s.is_complete))
    out.append("root_type: " + outcome(lambda: str(s.root_type())))
    out.append("parse: " + outcome(s.parse))
    observe_ast(s, out)
    if candidates:
        sep = " " if text and not text.endswith(" ") else ""
        out.append("mask: " + outcome(lambda: s.mask([sep + c for c in candidates])))
        for c in candidates[:3]:
            out.append("try_feed %r: %s" % (c, outcome(lambda: s.try_feed(sep + c))))
        out.append("input after: %r" % s.input())
        if len(text) <= 40:
            f = Synthesizer(grammar, "")
            steps = []
            for i, tok in enumerate(text.split(" ")):
                steps.append(outcome(lambda: len(f.feed((" " if i else "") + tok))))
                steps.append(outcome(f.status))
            out.append("feed: %s" % " ".join(steps))
    return out


def group_listing(name):
    cases = groups()[name]
    lines = []
    for grammar, text, candidates in cases:
        lines.extend(observe(grammar, text, candidates))
    return "\n".join(lines) + "\n"


def run_group(name, drop=None):
    """One group's listing from a fresh process; `drop` overrides the recorded left-out cases."""
    env = dict(os.environ)
    env.pop("PARSE_CORPUS_DROP", None)
    if drop is not None:
        env["PARSE_CORPUS_DROP"] = ",".join(str(i) for i in sorted(drop))
    r = subprocess.run([sys.executable, os.path.abspath(__file__), "--group", name], capture_output=True, env=env,
                       check=True)
    return r.stdout.decode("utf-8")


def main(argv):
    if len(argv) == 3 and argv[1] == "--group":
        name = argv[2]
        cases = groups()[name]
        if "PARSE_CORPUS_DROP" in os.environ:
            drop = {int(x) for x in os.environ["PARSE_CORPUS_DROP"].split(",") if x}
        else:
            drop = set()
            path = os.path.join(HERE, "..", "data", "parse_corpus", name + ".drop")
            if os.path.exists(path):
                drop = {int(x) for x in open(path).read().split()}
        chunks = []
        for i, (grammar, text, candidates) in enumerate(cases):
            if i in drop:
                continue
            chunks.append("\n".join(observe(grammar, text, candidates)))
        sys.stdout.write("\n".join(chunks) + "\n")
        return 0
    if len(argv) == 3 and argv[1] == "--write":
        out_dir = argv[2]
        os.makedirs(out_dir, exist_ok=True)
        for name, cases in groups().items():
            # Cases whose listing differs between processes follow hash order
            # somewhere; they are left out (and the later cases rerun without
            # them, since they may move the counters).
            drop = set()
            for _ in range(5):
                runs = [split_cases(run_group(name, drop)) for _ in range(3)]
                kept = [i for i in range(len(cases)) if i not in drop]
                unstable = {kept[j] for j in range(len(kept)) if len({tuple(r[j]) for r in runs}) > 1}
                if not unstable:
                    break
                drop |= unstable
            else:
                raise SystemExit("group %s does not settle" % name)
            with open(os.path.join(out_dir, name + ".txt"), "w", encoding="utf-8") as f:
                f.write(run_group(name, drop))
            drop_path = os.path.join(out_dir, name + ".drop")
            if drop:
                with open(drop_path, "w") as f:
                    f.write(" ".join(str(i) for i in sorted(drop)) + "\n")
            elif os.path.exists(drop_path):
                os.remove(drop_path)
            print("%s: %d cases, %d left out" % (name, len(cases) - len(drop), len(drop)))
        return 0
    print(__doc__)
    return 2


def split_cases(listing):
    cases, cur = [], None
    for line in listing.splitlines():
        if line.startswith("== input "):
            cur = []
            cases.append(cur)
        cur.append(line)
    return cases


if __name__ == "__main__":
    sys.exit(main(sys.argv))
