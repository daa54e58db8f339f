// What the terminals make of a word that grows one character at a time: a
// state per text that stands for every terminal's language left after it
// (and whether the text is a special), so that texts reaching one state
// are classified alike, and so are their extensions. A mask's walk follows
// it down the vocabulary's trie instead of classifying each text.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/grammar/spg.h"
#include "engine/grammar/tokenizer.h"
#include "engine/synth/vocabulary.h"
#include "regex/stepper.h"

namespace tavrel::engine::synth {

class WordAutomaton {
 public:
  static constexpr uint32_t kNone = ~uint32_t{0};

  // Over the distinct terminals of `grammar` and the specials of
  // `tokenizer` (built).
  WordAutomaton(const grammar::SPG& grammar, const grammar::Tokenizer& tokenizer);

  // The state of `text` (valid UTF-8), or kNone when a bound stops it. New
  // states are classified through `texts`.
  uint32_t state_of(std::string_view text, SegmentTexts& texts);
  // The state of `text`, whose last character `ch` (whole) follows the
  // text of state `s`.
  uint32_t step(uint32_t s, std::string_view text, std::string_view ch, SegmentTexts& texts);

  uint8_t ways(uint32_t s) const { return states_[s].ways; }
  uint32_t kinds_class(uint32_t s) const { return states_[s].kinds_class; }
  // Whether the text is one of the tokenizer's specials.
  bool special(uint32_t s) const { return states_[s].special; }
  // Whether some special begins with byte `b`.
  bool starts_special(unsigned char b) const { return starts_special_[b]; }

 private:
  static constexpr size_t kMaxStates = size_t{1} << 16;
  static constexpr uint32_t kUnknown = kNone - 1;

  struct State {
    uint8_t ways = 0;
    uint32_t kinds_class = SegmentTexts::kNone;
    bool special = false;
  };
  uint32_t intern(std::vector<uint32_t> key, std::string_view text, SegmentTexts& texts);

  std::vector<std::unique_ptr<regex::Stepper>> expressions_;
  // A trie of the literal terminals and the specials, by byte, and whether
  // a node ends a special.
  std::vector<std::array<uint32_t, 256>> literal_trie_;
  std::vector<bool> literal_special_;
  bool usable_ = true;
  bool starts_special_[256] = {};

  uint32_t start_ = kNone;  // the empty text's state, once made
  std::vector<State> states_;
  std::vector<std::vector<uint32_t>> keys_;
  std::unordered_map<std::vector<uint32_t>, uint32_t, IdsHash> ids_;
  std::vector<uint32_t> ascii_moves_;             // states_ x 128, kUnknown until made
  std::unordered_map<uint64_t, uint32_t> moves_;  // (state, character) past ASCII
};

}  // namespace tavrel::engine::synth
