"""Times Synthesizer.mask over a whole LLM vocabulary, as a constrained
decoder calls it: the same list object at every step.

Vocabulary: o200k.json from $VOCAB_DIR (the perf kit's setup_vocab.sh writes
it), else 200,000 generated token-like strings (words and pieces of them
with and without a leading space, digits, punctuation, Unicode, blanks).
Grammars: the perf kit's JSON grammar (untyped) and examples/let_lang.tav
(typed, with a context of six names). For each, after 100 and 1,000
generated tokens:

- first ms: the first mask, which cuts the vocabulary into its index;
- mask ms: the median of later masks on the same input;
- step ms: median and max of a 20-step generation loop (mask, feed one
  accepted token chosen by a seeded generator, status), and, beside it,
  what Python itself takes to list the accepted positions of one answer
  (`[i for i, a in enumerate(m) if a]`), a floor under any such loop;
- one mask inside an open JSON string, where nearly every token is
  accepted.
Run: PYTHONPATH=build/release/python python3.13 bench/mask_vocab_bench.py
"""
import json
import os
import random
import statistics
import time

import tavrel

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
with open(os.path.join(ROOT, "examples", "let_lang.tav"), encoding="utf-8") as f:
    LET_LANG = f.read()
JSON = r"""Member ::= /"[^"]*"/ ':' Value
Members ::= Members ',' Member | Member
Elements ::= Elements ',' Value | Value
Object ::= '{' '}' | '{' Members '}'
Array ::= '[' ']' | '[' Elements ']'
Value ::= Object | Array | /"[^"]*"/ | /-?[0-9]+(\.[0-9]+)?/ | 'true' | 'false' | 'null'
Json ::= Value
"""
CTX = [("succ", "Int -> Int"), ("plus", "Int -> Int -> Int"), ("even", "Int -> Bool"),
       ("flip", "Bool -> Bool"), ("k", "Int"), ("ok", "Bool")]


def vocabulary():
    path = os.path.join(os.environ.get("VOCAB_DIR", "/nonexistent"), "o200k.json")
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            return json.load(f), "o200k"
    rng = random.Random(7)
    letters = "abcdefghijklmnopqrstuvwxyz"
    pieces = ["{", "}", "[", "]", ":", ",", '"', "(", ")", "=", "->", "=>", ".", "-", "_", "é", "λ", "日本",
              "\n", "  ", "\t", "true", "null", "in", "let", "fn", "Int"]
    out = set()
    while len(out) < 200000:
        r = rng.random()
        if r < 0.5:
            w = "".join(rng.choice(letters) for _ in range(rng.randint(1, 8)))
        elif r < 0.6:
            w = str(rng.randint(0, 9999))
        else:
            w = "".join(rng.choice(pieces) for _ in range(rng.randint(1, 3)))
        out.add((" " if rng.random() < 0.4 else "") + w)
    return sorted(out), "generated"


def json_tokens(rng, n):
    # An object of arrays of numbers and strings, left open.
    out = ["{"]
    while len(out) < n:
        out += ['"k%d"' % len(out), ":", "["]
        for _ in range(rng.randrange(1, 12)):
            out += [str(rng.randrange(1000)) if rng.random() < 0.5 else '"v%d"' % rng.randrange(1000), ","]
        out[-1] = "]"
        out.append(",")
    return out[:n - 1] if out[n - 1] == "," else out[:n]


def let_tokens(rng, n):
    out, names, i = [], ["k"], 0
    while len(out) < n:
        name = "t" + "abcdefghijklmnopqrstuvwxyz"[i % 26] * (1 + i // 26)
        value = rng.choice(names) if rng.random() < 0.5 else str(rng.randrange(100))
        out += ["let", name, "=", "(", "succ", value, ")", "in"]
        names.append(name)
        i += 1
    return out[:n]


def synthesizer(grammar, tokens):
    s = tavrel.Synthesizer(JSON if grammar == "json" else LET_LANG, "")
    if grammar == "let":
        for name, ty in CTX:
            s.add_to_ctx(name, ty)
    s.set_input(" ".join(tokens))
    return s


def main():
    vocab, source = vocabulary()
    print("vocabulary: %s, %d candidates" % (source, len(vocab)))
    print("%-5s %6s %9s %9s %9s %9s %10s %9s" % ("gram", "tokens", "first ms", "mask ms", "accepted",
                                                 "step ms", "step max", "list ms"))
    for grammar in ("json", "let"):
        for n in (100, 1000):
            rng = random.Random("%s-%d" % (grammar, n))
            s = synthesizer(grammar, json_tokens(rng, n) if grammar == "json" else let_tokens(rng, n))
            s.status()
            t0 = time.perf_counter()
            m = s.mask(vocab)
            first = time.perf_counter() - t0
            times = []
            for _ in range(5):
                t0 = time.perf_counter()
                m = s.mask(vocab)
                times.append(time.perf_counter() - t0)
            t0 = time.perf_counter()
            accepted = [i for i, a in enumerate(m) if a]
            listing = time.perf_counter() - t0
            steps = []
            for _ in range(20):
                t0 = time.perf_counter()
                m = s.mask(vocab)
                choices = [i for i, a in enumerate(m) if a]
                if not choices:
                    break
                s.feed(vocab[rng.choice(choices)])
                s.status()
                steps.append(time.perf_counter() - t0)
            print("%-5s %6d %9.1f %9.2f %9d %9.2f %10.2f %9.2f" % (
                grammar, n, first * 1e3, statistics.median(times) * 1e3, len(accepted),
                statistics.median(steps) * 1e3 if steps else float("nan"),
                max(steps) * 1e3 if steps else float("nan"), listing * 1e3), flush=True)
    s = synthesizer("json", ['{', '"k1"', ':', '[', '1', ',', '".$deserialize'])
    s.mask(vocab)
    t0 = time.perf_counter()
    m = s.mask(vocab)
    print("json inside an open string: mask %.2f ms, %d accepted" % ((time.perf_counter() - t0) * 1e3, sum(m)))


if __name__ == "__main__":
    main()
