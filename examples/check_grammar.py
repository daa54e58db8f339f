"""Looks for the mistakes that a .tav text makes without an error.

    python check_grammar.py GRAMMAR.tav [INPUT]

Many slips are legal notation that means something else (docs/pitfalls.md),
so the grammar loads and only behaves oddly. This script reads the text and
the loaded grammar and names what looks wrong; given an input, it also
finds the token at which the input stops having a typed parse. Without
arguments it checks examples/expr_lang.tav and a text with typical slips.
"""

import os
import re
import sys

import tavrel

BAR = re.compile(r"---")


def rule_blocks(text):
    """(name, lines above the bar) for every rule block of the text."""
    blocks = re.split(r"\n\s*\n", text.replace("\r\n", "\n"))
    for block in blocks:
        lines = [ln.strip() for ln in block.split("\n")]
        lines = [ln for ln in lines if ln and not ln.startswith("//")]
        if not lines or any("::=" in ln for ln in lines):
            continue
        bar = next((i for i, ln in enumerate(lines) if BAR.search(ln)), None)
        if bar is None:
            continue
        m = re.search(r"\(([^()]*)\)\s*[-—―]*\s*$", lines[bar])
        yield (m.group(1).strip() if m else "?"), lines[:bar]


def reachable_bindings(g, nt, seen=None):
    """Binding names an alternative of `nt` offers its rule: its own symbols'
    bindings, and those inside nonterminals without a rule of their own."""
    seen = seen if seen is not None else set()
    per_alt = []
    for prod in g.productions(nt):
        names = set()
        for sym in prod.rhs:
            if sym.binding:
                names.add(sym.binding)
            if (sym.kind == "nonterminal" and g.nt_rule(sym.name) is None
                    and sym.name not in seen and has_productions(g, sym.name)):
                inner = reachable_bindings(g, sym.name, seen | {sym.name})
                names |= set().union(*inner) if inner else set()
        per_alt.append(names)
    return per_alt


def has_productions(g, nt):
    try:
        return bool(g.productions(nt))
    except ValueError:
        return False


def is_type_text(g, name):
    try:
        g.parse_type(name)
        return True
    except ValueError:
        return False


def check(text):
    """The findings for one grammar text, as lines."""
    try:
        g = tavrel.SPG(text)
    except ValueError as e:
        found = [f"does not load: {e}"]
        if re.search(r"\n\s*\n\s*\|", text):
            found.append("a blank line before a '|' line ends the production; "
                         "the '|' lines then read as a rule block")
        return found
    found = [f"start symbol: {g.start} (the last new left side)"]

    for block in re.split(r"\n\s*\n", text.replace("\r\n", "\n")):
        lines = [ln.strip() for ln in block.split("\n") if ln.strip() and not ln.strip().startswith("//")]
        if not any("::=" in ln for ln in lines):
            continue
        bar = next((ln for ln in lines if BAR.search(ln) and "::=" not in ln), None)
        if bar is not None:
            found.append(f"a rule follows the productions without a blank line ({bar!r}): "
                         "it is read as production text and dropped")
        for ln in lines:
            if "::=" not in ln and re.match(r"^[A-Za-z_]\w*(\([^()]*\))?\*?\s*=\s", ln):
                found.append(f"'=' where '::=' was meant? the line is skipped: {ln}")

    keywords, patterns = set(), set()
    for nt in g.nonterminals():
        for prod in (g.productions(nt) if has_productions(g, nt) else []):
            for sym in prod.rhs:
                if sym.kind == "terminal":
                    (keywords if re.fullmatch(r"\w+", sym.name) else patterns).add(sym.name)
    for word in sorted(keywords):
        for pattern in sorted(patterns):
            if tavrel.Regex(pattern).matches(word):
                found.append(f"keyword '{word}' also matches /{pattern}/: it can stand where that pattern does")

    for n, line in enumerate(text.splitlines(), 1):
        if re.search(r"(?<!:)::(?!=)", line) and not line.lstrip().startswith("//"):
            found.append(f"line {n}: '::' without '=': the line is skipped: {line.strip()}")

    defined = [nt for nt in g.nonterminals() if has_productions(g, nt)]
    for nt in defined:
        for prod in g.productions(nt):
            for sym in prod.rhs:
                if sym.kind != "nonterminal" or has_productions(g, sym.name):
                    continue
                hint = ""
                if sym.name.startswith("//"):
                    hint = " (a comment after a production?)"
                elif sym.name.startswith(("'", '"', "/")) or sym.name.endswith(("'", '"', "/")):
                    hint = " (a literal or pattern with a space in it?)"
                found.append(f"{nt}: '{sym.name}' has no productions{hint}")

    names = set(g.rule_names())
    used = {g.nt_rule(nt) for nt in g.nonterminals()} - {None}
    for nt in g.nonterminals():
        rule = g.nt_rule(nt)
        if rule is not None and rule not in names:
            found.append(f"{nt}({rule}): no rule block is named '{rule}'; {nt} is untyped")
    for rule in sorted(names - used):
        found.append(f"rule '{rule}' is bound to no nonterminal")

    for name, above in rule_blocks(text):
        if len(above) > 1:
            found.append(f"rule '{name}': {len(above)} lines above the bar; only the last "
                         f"counts ({above[-1]!r}). Put all premises on one line, comma-separated")

    synth = tavrel.Synthesizer(text)
    for nt in defined:
        rule = g.nt_rule(nt)
        if rule not in names:
            continue
        wanted = {b for b in synth.get_rule(rule).bindings() if not is_type_text(g, b)}
        for j, offered in enumerate(reachable_bindings(g, nt, {nt})):
            missing = sorted(wanted - offered)
            if missing:
                found.append(f"{nt}, alternative {j + 1}: rule '{rule}' speaks of "
                             f"{', '.join(missing)}, which it does not bind; it can never be typed")
    return found


def first_dead_token(text, source):
    s = tavrel.Synthesizer(text)
    data = source.encode()
    for seg in tavrel.SPG(text).tokenize(source):
        s.set_input(data[:seg.end].decode())
        if s.status() == "dead":
            return seg
    return None


def report(label, text, source=None):
    print(f"== {label}")
    for line in check(text):
        print("  " + line)
    if source is not None:
        s = tavrel.Synthesizer(text, source)
        print(f"  input {source!r}: {s.status()}")
        seg = first_dead_token(text, source)
        if seg is not None:
            print(f"  first dead token: {seg.text!r} (token {seg.index}, bytes {seg.start}-{seg.end})")


SLIPS = r"""
Ty* ::= 'Int' | 'Bool'

Num(num) ::= /[0-9]+/[n]
Lit(lit) ::= 'true' | 'false'
If(if) ::= 'if' Expr[c] 'then' Expr[t] 'else' Expr[e]
Expr ::= Num | Lit | If | Neg  // expressions
Neg(neg) :: '-' Expr[x]

----------- (num)
'Int'

----------- (lit)
'Bool'

Γ ⊢ c : 'Bool'
Γ ⊢ t : ?a
Γ ⊢ e : ?a
----------- (if)
?a
"""

if __name__ == "__main__":
    if len(sys.argv) > 1:
        with open(sys.argv[1], encoding="utf-8") as f:
            report(sys.argv[1], f.read(), sys.argv[2] if len(sys.argv) > 2 else None)
    else:
        here = os.path.dirname(os.path.abspath(__file__))
        with open(os.path.join(here, "expr_lang.tav"), encoding="utf-8") as f:
            report("expr_lang.tav", f.read(), "let x = 1 ; if (x < 2) then (x + true) else 3")
        report("a text with typical slips", SLIPS, "if true then 1 else 2")
