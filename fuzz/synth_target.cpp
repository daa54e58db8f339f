// Synthesizer call sequences on a few seed grammars, driven the way the
// Python class drives the engine: a Python-side context that feed, parse
// and status copy in, while try_feed and mask use the copy last made.
// Input: one byte choosing the grammar, then one operation per byte (and
// its argument bytes).
//
// Relations checked after every call: mask is true exactly where try_feed
// succeeds; a failure carries its call's prefix; a forest that is handed
// out can be printed; the verdict ("dead" when the parse fails) agrees with
// the trial parse of the empty token and with feed when both see the same
// context; try_feed and mask change nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/grammar/spg.h"
#include "engine/structure/ast.h"
#include "engine/synth/synthesizer.h"
#include "fuzz_check.h"
#include "typing/context.h"
#include "typing/term.h"

using namespace tavrel;
using engine::grammar::SPG;
using engine::structure::ast::FusionAST;
using engine::synth::Synthesizer;
using typing::context::Context;
using typing::term::Term;

namespace {

struct Seed {
  const char* grammar;
  std::vector<std::string> tokens;
  std::vector<std::string> types;  // for the context
};

const Seed kSeeds[] = {
    {"E ::= '(' E ')' | 'x'\n", {"(", ")", "x", " "}, {}},
    {"Ty* ::= Base '->' Ty\n  | Base\nBase ::= 'Int' | 'Bool' | 'Nat' | '(' Ty ')'\n\n"
     "Var(var) ::= /[a-z]+/[x]\nNum(num) ::= /[0-9]+/[n]\n"
     "Lam(lam) ::= 'fn' /[a-z]+/[x] ':' Ty[t] '=>' Expr[e]\nApp(app) ::= '(' Expr[f] Expr[a] ')'\n"
     "Let(let) ::= 'let' /[a-z]+/[x] '=' Expr[v] 'in' Expr[b]\nExpr ::= Var | Num | Lam | App | Let\n\n"
     "x \u2208 \u0393\n----------- (var)\n\u0393(x)\n\n----------- (num)\n'Int'\n\n"
     "\u0393[x:t] \u22a2 e : ?r\n----------- (lam)\nt -> ?r\n\n"
     "\u0393 \u22a2 f : ?g, \u0393 \u22a2 a : ?u, ?g = ?u -> ?r\n----------- (app)\n?r\n\n"
     "\u0393 \u22a2 v : ?t, \u0393[x:?t] \u22a2 b : ?r\n----------- (let)\n?r\n\nNat \u21dd Int\n",
     {"let", "x", "y", "=", "in", "fn", ":", "=>", "Int", "Bool", "->", "(", ")", "1", " "},
     {"Int", "Bool", "Nat", "Int -> Int", "?a", "?a -> Bool"}},
    {"D(decl) ::= 'let' /[a-z]+/[x]\nU(use) ::= /[a-z]+/[y]\nS(seq) ::= D[d] U[u]\n\n"
     "--- (decl)\n\u0393 \u2192 \u0393[x:'Int'] \u22a2 'Unit'\n\ny \u2208 \u0393\n--- (use)\n\u0393(y)\n\n"
     "\u0393 \u22a2 d : 'Unit'\n\u0393 \u22a2 u : ?t\n--- (seq)\n?t\n",
     {"let", "x", "y", " ", "z"},
     {}},
    {"E ::= E '+' T | T\nT ::= T '*' F | F\nF ::= '(' E ')' | /[0-9]+/\n", {"+", "*", "(", ")", "1", "23", " "}, {}},
    {"A ::= 'a'\nB ::= 'a'\nS ::= A | B | S S\n", {"a", " "}, {}},
};

struct Grammar {
  SPG spg;
  std::vector<Term> types;
};

const std::vector<Grammar>& grammars() {
  static const std::vector<Grammar> loaded = [] {
    std::vector<Grammar> out;
    for (const Seed& seed : kSeeds) {
      auto g = SPG::load(seed.grammar);
      if (!g) tavrel::fuzz::fail(__FILE__, __LINE__, "seed grammar loads", g.error());
      Grammar entry{std::move(g).value(), {}};
      for (const std::string& ty : seed.types) {
        auto t = Term::parse(entry.spg, ty);
        if (!t) tavrel::fuzz::fail(__FILE__, __LINE__, "seed type parses", ty + ": " + t.error());
        entry.types.push_back(std::move(t).value());
      }
      out.push_back(std::move(entry));
    }
    return out;
  }();
  return loaded;
}

bool starts_with(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

class Session {
 public:
  Session(size_t which, FuzzedDataProvider& in)
      : seed_(kSeeds[which]), grammar_(grammars()[which]), in_(in), s_(grammar_.spg, "") {
    // Small bounds, so both are reached by short inputs.
    s_.set_limits({.max_nodes = 20000, .max_steps = 50000});
    s_.set_text_budget(4096);
    log_ = "grammar " + std::to_string(which);
  }

  void run() {
    while (in_.remaining_bytes() > 0) {
      switch (in_.ConsumeIntegralInRange<int>(0, 8)) {
        case 0: feed(token()); break;
        case 1: try_feed(token()); break;
        case 2: mask(); break;
        case 3: status(); break;
        case 4: set_input(); break;
        case 5: add_to_ctx(); break;
        case 6:
          note("clear_ctx");
          py_ctx_ = Context();
          break;
        case 7: parse(); break;
        case 8: kept_mask(); break;
      }
    }
  }

 private:
  std::string token() {
    if (in_.ConsumeBool()) return tavrel::fuzz::as_text(in_.ConsumeRandomLengthString(6));
    const auto& tokens = seed_.tokens;
    return tokens[in_.ConsumeIntegralInRange<size_t>(0, tokens.size() - 1)];
  }

  void note(const std::string& call) { log_ += "\n" + call; }
  std::string where() const { return log_ + "\ninput: '" + s_.input() + "'"; }

  // A forest handed out must print within the budget.
  void printable(const FusionAST& f) {
    auto text = engine::structure::ast::forest_tree_text(f, s_.text_budget());
    CHECK(text.ok(), where() + "\n" + text.error());
  }

  // try_feed, checked against the mask of the same token; unchanged state.
  bool trial(const std::string& t) {
    const std::string before = s_.input();
    auto tried = s_.try_feed(t);
    const bool masked = s_.mask({t})[0];
    CHECK(tried.ok() == masked, where() + "\ntoken: '" + t + "'" + (tried ? "" : "\n" + tried.error()));
    CHECK(s_.input() == before, where());
    if (tried)
      printable(tried.value());
    else
      CHECK(starts_with(tried.error(), "try_feed failed: "), tried.error());
    return tried.ok();
  }

  void try_feed(const std::string& t) {
    note("try_feed '" + t + "'");
    trial(t);
  }

  void feed(const std::string& t) {
    note("feed '" + t + "'");
    // With the same context on both sides, feed does what try_feed foretold.
    std::optional<bool> foretold;
    if (py_ctx_ == s_.context()) foretold = trial(t);
    const std::string expected_input = s_.input() + t;
    auto fed = s_.feed_with(t, py_ctx_);
    CHECK(s_.input() == expected_input, where());
    if (fed)
      printable(fed.value());
    else
      CHECK(starts_with(fed.error(), "Parse error: "), fed.error());
    if (foretold) CHECK(*foretold == fed.ok(), where() + (fed ? "" : "\n" + fed.error()));
    CHECK(verdict() == (fed ? live_or_typed_ : "dead"), where());
  }

  // status(): "dead" exactly where parse() fails; then the trial of the
  // empty token sees the same input under the same context.
  std::string verdict() {
    auto parsed = s_.parse_with(py_ctx_);
    if (!parsed) {
      CHECK(starts_with(parsed.error(), "Parse error: "), parsed.error());
      CHECK(!s_.try_feed("") && !s_.mask({""})[0], where());
      return "dead";
    }
    printable(parsed.value());
    live_or_typed_ = parsed.value().is_complete() ? "typed" : "live";
    auto same = s_.try_feed("");
    CHECK(same.ok(), where() + "\n" + (same ? "" : same.error()));
    CHECK(same.value().is_complete() == parsed.value().is_complete(), where());
    CHECK(same.value().roots.size() == parsed.value().roots.size(), where());
    return live_or_typed_;
  }

  void status() {
    note("status");
    verdict();
  }

  void parse() {
    note("parse");
    const std::string first = verdict();
    // A second request answers the same (from the cache).
    auto again = s_.ast();
    CHECK(again.ok() == (first != "dead"), where());
  }

  void mask() {
    std::vector<std::string> candidates(in_.ConsumeIntegralInRange<size_t>(0, 5));
    for (auto& c : candidates) c = token();
    std::string shown = "mask";
    for (const auto& c : candidates) shown += " '" + c + "'";
    note(shown);
    const std::string before = s_.input();
    const auto answers = s_.mask(candidates);
    CHECK(answers.size() == candidates.size(), where());
    CHECK(s_.input() == before, where());
    for (size_t i = 0; i < candidates.size(); ++i) {
      auto tried = s_.try_feed(candidates[i]);
      CHECK(tried.ok() == answers[i], where() + "\ncandidate " + std::to_string(i));
    }
  }

  // A mask over the session's vocabulary, which every call passes again
  // (so its index is kept), against one whole trial per candidate.
  void kept_mask() {
    if (!vocab_) {
      std::vector<std::string> texts = {"", " ", "\n", "  \t"};
      for (const std::string& t : seed_.tokens)
        for (const std::string& u : seed_.tokens) {
          texts.push_back(t + u);
          texts.push_back(" " + t + u);
          texts.push_back(t + " " + u);
        }
      for (size_t i = in_.ConsumeIntegralInRange<size_t>(0, 4); i > 0; --i) texts.push_back(token());
      vocab_ = std::make_shared<const engine::synth::Vocabulary>(std::move(texts));
    }
    note("kept mask");
    const std::string before = s_.input();
    const auto answers = s_.mask_vocabulary(vocab_);
    CHECK(s_.input() == before, where());
    const auto plain = s_.mask_plain(vocab_->texts());
    for (size_t i = 0; i < plain.size(); ++i)
      CHECK(answers[i] == plain[i], where() + "\nkept candidate '" + std::string((*vocab_)[i]) + "'");
  }

  void set_input() {
    std::string text;
    const size_t n = in_.ConsumeIntegralInRange<size_t>(0, 8);
    for (size_t i = 0; i < n; ++i) text += token();
    note("set_input '" + text + "'");
    s_.set_input(text);
    CHECK(s_.input() == text, where());
  }

  void add_to_ctx() {
    if (grammar_.types.empty()) return;
    static const char* const kNames[] = {"x", "y", "z", "f", ""};
    const std::string name = kNames[in_.ConsumeIntegralInRange<size_t>(0, 4)];
    const size_t ty = in_.ConsumeIntegralInRange<size_t>(0, grammar_.types.size() - 1);
    note("add_to_ctx '" + name + "' " + seed_.types[ty]);
    py_ctx_ = py_ctx_.shadow(name, grammar_.types[ty]);
  }

  const Seed& seed_;
  const Grammar& grammar_;
  FuzzedDataProvider& in_;
  Synthesizer s_;
  std::shared_ptr<const engine::synth::Vocabulary> vocab_;
  Context py_ctx_;
  std::string live_or_typed_;
  std::string log_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FuzzedDataProvider in(data + 1, size - 1);
  Session(data[0] % std::size(kSeeds), in).run();
  return 0;
}
