// The grammar object: nonterminals in registration order (a nonterminal's
// position is its index), their alternatives, typing rules bound to
// nonterminals, rewrite pairs, the start and type-fragment nonterminals,
// the tokenizer and the binding-path cache. A plain value: consumers copy it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/binding.h"
#include "engine/grammar/production.h"
#include "engine/grammar/symbol.h"
#include "engine/grammar/tokenizer.h"
#include "result.h"
#include "typing/rule.h"

namespace tavrel::engine::grammar {

namespace load {
// One input symbol of `SPG::assemble`.
struct Sym {
  enum class Kind : uint8_t { Nonterminal, Literal, Regex };
  Kind kind = Kind::Nonterminal;
  std::string text;  // name, literal text or pattern
  std::optional<std::string> binding;
};
struct ProductionEntry {
  std::string name;
  std::optional<std::string> rule;
  std::vector<std::vector<Sym>> alternatives;
};
}  // namespace load

class SPG {
 public:
  std::unordered_map<std::string, std::vector<Production>> productions;
  std::vector<std::string> nonterminals;
  std::unordered_map<std::string, std::string> nt_rules;
  std::unordered_map<std::string, typing::rule::TypingRule> rules;
  std::vector<std::pair<std::string, std::string>> rewrites;
  std::optional<std::string> start;
  std::optional<std::string> ty;
  std::optional<Tokenizer> tokenizer;
  std::optional<binding::BindingMap> bindings;

  // SPG::new: empty, with a fresh tokenizer.
  SPG();

  void add_production(std::string nt, Production production);
  // Fails with "Conflicting typing rules for nonterminal {}: {} vs {}".
  Status bind_nt_rule(std::string nt, std::string rule);

  // Index of the first entry of `nonterminals` equal to `nt`.
  std::optional<size_t> index_of(std::string_view nt) const;
  // Copy of alternative j of nonterminal i.
  std::optional<Production> prod(size_t i, size_t j) const;
  // The same without copying (null when absent).
  const Production* prod_ref(size_t i, size_t j) const;
  const std::vector<Production>* productions_at(size_t i) const;
  const typing::rule::TypingRule* rule_of_prod(size_t i) const;
  std::unordered_set<std::string> rule_bindings(std::string_view rule) const;
  bool is_transparent(size_t i, size_t j) const;
  void build_bindings();
  // True when the last build_bindings stopped at its walk limits (the cache
  // is then incomplete); load and assemble fail with kBindingLimitError.
  bool bindings_overflowed() const { return bindings_overflow_; }
  static constexpr const char* kBindingLimitError = "binding paths exceed the enumeration limit";

  // Loading and writing specification text.
  static Result<SPG> load(std::string_view text);
  static Result<SPG> assemble(std::vector<load::ProductionEntry> productions,
                              std::vector<typing::rule::TypingRule> rules,
                              std::vector<std::pair<std::string, std::string>> rewrites,
                              std::optional<std::string> start, std::optional<std::string> ty);
  std::string to_spec_string() const;
  static std::string format_symbol(const Symbol& symbol);

 private:
  // Appends `nt` to `nonterminals` unless it is already registered.
  void register_nonterminal(const std::string& nt);

  // Name -> first position in `nonterminals`, kept in sync by the two
  // registering methods. `indexed_` is the length of `nonterminals` the
  // index covers: when code appends to the public list directly, index_of
  // falls back to a scan and the next registration re-indexes. (Rewriting
  // entries in place without changing the length is not detected.)
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> index_;
  size_t indexed_ = 0;
  bool bindings_overflow_ = false;
};

}  // namespace tavrel::engine::grammar
