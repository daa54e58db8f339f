// Finishing runs shared within a parse give the forest, the stores and the
// run-id count of the plain path, where every finished item runs its
// program: over generated inputs of typed languages, lists whose elements
// must agree, and rules whose verdicts name their own variables.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/parse/parser.h"
#include "parse_fixture.h"
#include "semantics/runtime.h"
#include "synth_languages.h"
#include "typing/domain.h"

namespace tavrel {
namespace {

using engine::grammar::SPG;
using engine::parse::TypedParser;
using testing::Language;
using typing::context::Context;

// Every element has the type of the rest of the list; words and numbers
// do not mix.
constexpr const char* kTypedList = R"(Num(num) ::= /[0-9]+/[n]
Word(word) ::= /[a-z]+/[w]
Elem ::= Num | Word
Cons(cons) ::= Elem[h] ',' List[t]
List ::= Cons | Elem

----------- (num)
'Int'

----------- (word)
'Str'

Γ ⊢ h : ?a, Γ ⊢ t : ?a
----------- (cons)
?a
)";

// The pair's type names the run's own variables until both sides are
// known, and a lone element's stays open.
constexpr const char* kOpenPair = R"(Ty* ::= Base '->' Ty | Base
Base ::= 'Int' | '(' Ty ')'
Num(num) ::= /[0-9]+/[n]
Any(any) ::= 'any'
Pair(pair) ::= Num[a] Any[b] | Any[a] Any[b]
Seq(seq) ::= Pair[p] Seq[s] | Pair[p]

----------- (num)
'Int'

----------- (any)
?x

Γ ⊢ a : ?a, Γ ⊢ b : ?b
----------- (pair)
?a -> ?b

Γ ⊢ p : ?p, Γ ⊢ s : ?s
----------- (seq)
(?p) -> ?s
)";

// One parse written out in full: nodes with their records, roots, every
// evidence and transition the stores hold, the tree text, and the run ids
// it drew.
std::string dump(const Language& lang, const std::string& input, bool remember) {
  TypedParser p(lang.grammar, semantics::runtime::TypingRuntime(lang.grammar));
  p.set_remember_verdicts_for_testing(remember);
  const size_t ctx = p.runtime().contexts->intern(lang.ctx);
  const uint64_t before = typing::domain::rid::NEXT.load();
  auto r = p.parse(input, ctx);
  std::string out = "runs " + std::to_string(typing::domain::rid::NEXT.load() - before) + "\n";
  if (!r) return out + "error " + r.error().to_string();
  for (size_t id = 0; id < p.arena().node_count(); ++id) {
    const auto* n = p.arena().node(id);
    out += std::to_string(n->nt) + " " + std::to_string(n->start) + "-" + std::to_string(n->end) + " s" +
           std::to_string(static_cast<int>(n->status)) + std::to_string(n->settled) + " e" +
           std::to_string(n->evidence) + " f" + (n->effect ? std::to_string(*n->effect) : "-");
    out += "\n";
  }
  for (size_t i = 0; i < p.runtime().evidence->size(); ++i) {
    const auto* e = p.runtime().evidence->at(i);
    out += "ev " + e->ty.to_string();
    for (const auto& [name, t] : e->eqs) out += " " + name + "=" + t.to_string();
    out += "\n";
  }
  for (size_t i = 0; i < p.runtime().transitions->size(); ++i)
    for (const auto& [name, t] : p.runtime().transitions->at(i)->bindings) out += "tr " + name + ":" + t.to_string();
  return out + testing::forest_text(r.value());
}

void expect_same_as_plain(const Language& lang, const std::string& input) {
  // Both parses draw the same run ids, so that variable names agree (the
  // test draws alone: it sets the counters back itself).
  const uint64_t rid = typing::domain::rid::NEXT.load(), inst = typing::domain::instantiate::NEXT.load();
  const std::string plain = dump(lang, input, false);
  typing::domain::rid::NEXT.store(rid);
  typing::domain::instantiate::NEXT.store(inst);
  const std::string shared = dump(lang, input, true);
  typing::domain::rid::NEXT.store(rid);
  typing::domain::instantiate::NEXT.store(inst);
  EXPECT_EQ(shared, plain) << lang.name << " on '" << input << "'";
}

std::vector<Language> typed_languages() {
  std::vector<Language> out;
  for (Language& l : testing::languages())
    if (!l.grammar.rules.empty()) out.push_back(std::move(l));
  out.push_back({"list", testing::must_load(kTypedList), Context(), {"1", "22", "ab", "c", ","}});
  out.push_back({"pair", testing::must_load(kOpenPair), Context(), {"1", "any", "7"}});
  return out;
}

TEST(VerdictCache, AgreesWithThePlainPathOnGeneratedInputs) {
  std::mt19937 rng(20261212);
  for (const Language& lang : typed_languages()) {
    for (int round = 0; round < 60; ++round) {
      std::string input;
      const size_t n = round < 3 ? round : 1 + rng() % 14;
      for (size_t i = 0; i < n; ++i) input += (i ? " " : "") + lang.tokens[rng() % lang.tokens.size()];
      if (rng() % 4 == 0 && !input.empty()) input.pop_back();  // a cut last token
      expect_same_as_plain(lang, input);
    }
  }
}

// Long well-formed lists, where nearly every finishing run repeats one
// already made, and lists that break the agreement late or early.
TEST(VerdictCache, AgreesOnLongLists) {
  const Language list = typed_languages().at(typed_languages().size() - 2);
  ASSERT_EQ(list.name, "list");
  auto of = [](size_t n, const std::string& odd, size_t at) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += (i ? " , " : "") + (i == at ? odd : std::to_string(i));
    return s;
  };
  for (const std::string& input : {of(40, "", 99), of(40, "w", 0), of(40, "w", 39), of(25, "w", 12),
                                   of(30, "", 99) + " ,", of(30, "", 99) + " , a"})
    expect_same_as_plain(list, input);
}

}  // namespace
}  // namespace tavrel
