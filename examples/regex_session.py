"""A short session with tavrel's own regular expressions."""

import tavrel
from tavrel import Regex

print("classes:", ", ".join(tavrel.__all__))

ident = Regex("[a-z_][a-z0-9_]*")
number = Regex("[0-9]+(\\.[0-9]+)?")
keyword = Regex("if|then|else")

for r in (ident, number, keyword):
    print(f"{r!r:40} nullable={r.is_nullable()} empty={r.is_empty()}")

print()
for text in ("x1", "3.14", "then", "9lives", ""):
    hits = [name for name, r in (("ident", ident), ("number", number), ("keyword", keyword)) if r.matches(text)]
    print(f"{text!r:10} matches: {', '.join(hits) or '-'}")

print()
source = "count_1 = 42;"
print(f"longest identifier at the start of {source!r}: {ident.match_len(source)} characters")
print(f"longest number at the start of {source!r}: {number.match_len(source)}")

print()
print("typing 'then' one character at a time against", keyword)
for i in range(len("then") + 2):
    prefix = "then!"[:i]
    status = keyword.prefix_match(prefix)
    print(f"  {prefix!r:8} -> {status!r}  complete={status.is_complete()} prefix={status.is_prefix()}")

print()
print("a decimal literal after '3.':", number.prefix_match("3."))
rest = number.prefix_match("3.").regex
print("  what may follow:", rest.to_pattern(), "| '5' completes it:", rest.matches("5"))
after_one = number.deriv("1")
print("after '1' the number is already complete:", after_one.is_nullable(), "| nothing follows 'x':", number.deriv("x").is_empty())

greek = Regex("λ+")
print()
print(f"{greek} on 'λλμ': match_len = {greek.match_len('λλμ')} (characters, not bytes)")

try:
    Regex("(unclosed")
except ValueError as e:
    print("error:", str(e).splitlines()[0])
