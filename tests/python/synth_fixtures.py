"""Grammars and helpers shared by the Synthesizer, Ast and Term tests, the
parse corpus and the parse benchmark."""

import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def _text(*path):
    with open(os.path.join(*path), encoding="utf-8") as f:
        return f.read()


def grammar_file(name):
    """A grammar text from tests/data/grammars/."""
    return _text(ROOT, "tests", "data", "grammars", name)


# Untyped: one root per input, derivable by hand.
PARENS = "E ::= '(' E ')' | 'x'\n"

# Untyped and ambiguous: every 'a' reads as an A and as a B.
TWO_ROOTS = "A ::= 'a'\nB ::= 'a'\nS ::= A | B\n"

# A declaration brings a name into scope for the use after it.
DECL_USE = grammar_file("decl_use.tav")

# A let/lambda language with a type fragment in its own notation and one
# rewrite rule: Nat is an Int.
LAMBDA = _text(ROOT, "examples", "let_lang.tav")


def rss_bytes():
    """The process's resident size (Linux)."""
    with open("/proc/self/statm") as f:
        pages = int(f.read().split()[1])
    return pages * os.sysconf("SC_PAGE_SIZE")
