// Type text in a grammar's own notation: read, print back, normalize,
// unify. Input: one byte choosing the grammar, then the type text.
//
// A term that reads unifies with itself, its normal form is a fixed point
// and unifies with it modulo the rewrites, and it prints back.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/grammar/spg.h"
#include "fuzz_check.h"
#include "typing/normalize.h"
#include "typing/syntax.h"
#include "typing/term.h"
#include "typing/unify.h"

using namespace tavrel;
using engine::grammar::SPG;
using typing::term::Term;

namespace {

const char* const kGrammars[] = {
    // The let/lambda language's types, with a rewrite.
    "Ty* ::= Base '->' Ty | Base\nBase ::= 'Int' | 'Bool' | 'Nat' | '(' Ty ')'\nE ::= 'x'\n\nNat \u21dd Int\n",
    // Ambiguous arrows over names.
    "T* ::= T '->' T | /[a-z]+/ | '(' T ')' | 'List' T\n\nList ?a \u21dd ?a\n",
    // No type fragment: every nonterminal is a candidate.
    "A ::= 'a' | A '+' A\nB ::= 'b' B | 'b'\n",
};

const std::vector<SPG>& grammars() {
  static const std::vector<SPG> loaded = [] {
    std::vector<SPG> out;
    for (const char* text : kGrammars) {
      auto r = SPG::load(text);
      if (!r) tavrel::fuzz::fail(__FILE__, __LINE__, "seed grammar loads", r.error());
      out.push_back(std::move(r).value());
    }
    return out;
  }();
  return loaded;
}

const typing::normalize::Normalizer& normalizer(size_t which) {
  static const std::vector<typing::normalize::Normalizer> made = [] {
    std::vector<typing::normalize::Normalizer> out;
    for (const SPG& g : grammars()) out.push_back(typing::normalize::normalizer_from_grammar(g));
    return out;
  }();
  return made[which];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t which = data[0] % std::size(kGrammars);
  const SPG& g = grammars()[which];
  const std::string text =
      tavrel::fuzz::as_text(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), 200);
  const std::string where = "grammar " + std::to_string(which) + "\ntext: " + text;

  auto parsed = Term::parse(g, text);
  if (!parsed) {
    CHECK(!parsed.error().empty(), where);
    return 0;
  }
  const Term& t = parsed.value();
  // Printing back promises no text that reads again (a parenthesised
  // argument prints without its parentheses); it must only finish.
  (void)typing::syntax::render(g, t);
  typing::term::Substitution s;
  CHECK(typing::term::unify(t, t, s, true), where);
  const auto& normalizer = ::normalizer(which);
  const Term normal = normalizer.normalize(t);
  CHECK(normalizer.normalize(normal) == normal, where);
  typing::term::Substitution s2;
  CHECK(typing::normalize::unify_modulo(normalizer, t, normal, s2, true), where);
  return 0;
}
