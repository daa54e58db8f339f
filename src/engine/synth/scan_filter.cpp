// Which segment texts some terminal of the grammar can scan.
#include "engine/synth/scan_filter.h"

#include <unordered_set>

#include "engine/parse/literal_match.h"
#include "regex/ops.h"

namespace tavrel::engine::synth {

namespace {
constexpr uint8_t kAnywhere = 1;  // scannable in any segment
constexpr uint8_t kAtEnd = 2;     // scannable as the input's last segment
}  // namespace

ScanFilter::ScanFilter(const grammar::SPG& grammar) {
  std::unordered_set<regex::Regex, regex::RegexHash> seen;
  for (size_t i = 0; i < grammar.nonterminals.size(); ++i) {
    const auto* alts = grammar.productions_at(i);
    if (!alts) continue;
    for (const auto& prod : *alts)
      for (const auto& sym : prod.rhs)
        if (sym.is_terminal() && seen.insert(sym.regex).second) {
          if (auto text = sym.regex.literal_value()) literals_.push_back(std::move(*text));
          else expressions_.push_back(sym.regex);
        }
  }
}

bool ScanFilter::scannable(const std::string& text, bool last) {
  auto it = known_.find(text);
  if (it == known_.end()) {
    uint8_t ways = 0;
    // A one-text language matches that text completely and its proper
    // prefixes as a start.
    for (const std::string& lit : literals_) {
      if (lit == text) {
        ways = kAnywhere | kAtEnd;
        break;
      }
      if (lit.size() > text.size() && lit.compare(0, text.size(), text) == 0) ways |= kAtEnd;
    }
    for (size_t i = 0; !(ways & kAnywhere) && i < expressions_.size(); ++i) {
      const regex::Regex& re = expressions_[i];
      switch (regex::ops::prefix_match(re, text).kind) {
        case regex::ops::PrefixStatus::Kind::Extensible:
        case regex::ops::PrefixStatus::Kind::Complete: ways = kAnywhere | kAtEnd; break;
        case regex::ops::PrefixStatus::Kind::Prefix: ways |= kAtEnd; break;
        case regex::ops::PrefixStatus::Kind::NoMatch: break;
      }
    }
    it = known_.emplace(text, ways).first;
  }
  return it->second & (last ? kAtEnd : kAnywhere);
}

const std::string* ScanFilter::kinds(const std::string& text) {
  auto it = kinds_.find(text);
  if (it == kinds_.end()) {
    std::optional<std::string> out(std::in_place);
    out->reserve(literals_.size() + expressions_.size());
    for (const std::string& lit : literals_) out->push_back(static_cast<char>(parse::literal_prefix_kind(lit, text)));
    try {
      for (const regex::Regex& re : expressions_) out->push_back(static_cast<char>(regex::ops::prefix_kind(re, text)));
    } catch (const regex::ops::TooLarge&) {
      out.reset();
    }
    it = kinds_.emplace(text, std::move(out)).first;
  }
  return it->second ? &*it->second : nullptr;
}

}  // namespace tavrel::engine::synth
