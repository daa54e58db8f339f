"""Times grammar loading and tokenizing through the Python module.

Loading grows with the grammar; tokenizing an input of n tokens should grow
linearly in n for a fixed grammar (the per-token figure stays flat).
Run: PYTHONPATH=build/release/python python3.13 bench/grammar_bench.py
"""
import tavrel

from timing import best


def grammar_of(n):
    lines = [f"N{i} ::= 'k{i}' N{i + 1} | 'x{i}' | /[a-z]+{i}/" for i in range(n)]
    lines.append(f"N{n} ::= 'end'")
    return "\n".join(lines)


def main():
    print("loading")
    for n in (10, 100, 1000):
        src = grammar_of(n)
        t = best(lambda: tavrel.SPG(src), repeat=5)
        print(f"  {n:5d} productions: {t * 1e3:8.2f} ms")

    g = tavrel.SPG(
        "Expr ::= Expr '+' Term | Expr '==' Term | Term\n"
        "Term ::= '(' Expr ')' | /[a-z_][a-z0-9_]*/ | /[0-9]+/ | 'let' | 'in'"
    )
    print("tokenizing (fixed grammar)")
    unit = "let x1 = (foo+bar)==baz in 42 "
    for copies in (100, 1000, 10000):
        text = unit * copies
        t = best(lambda: g.tokenize(text), repeat=3)
        ntok = len(g.tokenize(text))
        print(f"  {ntok:7d} tokens: {t * 1e3:8.2f} ms  ({t / ntok * 1e9:7.1f} ns/token)")


if __name__ == "__main__":
    main()
