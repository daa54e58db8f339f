// The tails of a mask's candidates: for each candidate, the segments that
// the input's unsettled rest followed by the candidate cuts into. The walk
// reads a head shared by many candidates once, takes what follows a head's
// delimiter from the index (cut once per vocabulary), follows a word that
// grows a character at a time through the terminals' automaton instead of
// cutting and classifying it again, and skips every candidate below a head
// prefix that no text appended can make scannable.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/grammar/tokenizer.h"
#include "engine/synth/tail_shape.h"
#include "engine/synth/vocabulary.h"
#include "engine/synth/word_automaton.h"

namespace tavrel::engine::synth {

// Whether every text that begins with `text` cuts into some segment that no
// terminal scans (`cut` is tokenize(text)). Sound, not complete: it looks
// at the segments no appended text changes and at the word that the first
// unsettled position starts, whose text can only grow past the first place
// where a cut could fall.
bool no_extension_scans(const grammar::Tokenizer& tokenizer, SegmentTexts& texts, std::string_view text,
                        const std::vector<grammar::Segment>& cut);

// Where the growing word of `text` (whole characters, cut as `cut`, the
// first `settled` of them settled) begins, if it ends in one: a last
// segment W reaching the end, after settled ones, inside which no cut can
// fall in any longer text (at each place inside it either both neighbours
// are ASCII word characters, between which the tokenizer never cuts, or no
// special can begin there); or, when every segment is settled and only
// delimiters follow them, the empty word at the end. Then W grows: the cut
// of text + ch, for each character ch that word_grows allows, is the
// settled segments with W + ch last, and W + ch grows in turn.
std::optional<size_t> growing_word_start(const grammar::Tokenizer& tokenizer, std::string_view text,
                                         const std::vector<grammar::Segment>& cut, size_t settled);
// For a text that ends in the growing word `word` (in automaton state
// `state`): whether appending the character `ch` (whole) grows it. Not
// when ch is a delimiter, when the word is a special (ch either ends it or
// gives way to a shorter special), or when ch may begin a special and does
// not join the word's last character.
bool word_grows(const WordAutomaton& automaton, uint32_t state, std::string_view word, std::string_view ch);

// For a text that ends in the growing word `word`, a special (in state
// `state`): whether appending the character `ch` (whole) ends the
// special's segment there and begins a word of its own: ch does not join
// the special's last character, begins no special, and no special begins
// with word + ch (so no longer special can ever match where word does).
// Then the cut of text + ch is the settled segments, the special, and ch,
// which grows as a word.
bool special_ends_before(const grammar::Tokenizer& tokenizer, const WordAutomaton& automaton, uint32_t state,
                         std::string_view word, std::string_view ch);

// The tail of `rest` followed by `candidate`, cut directly: its segments,
// named in `texts`, go into `out`; false when the text does not cut.
// `text` receives rest + candidate.
bool cut_tail(const grammar::Tokenizer& tokenizer, SegmentTexts& texts, std::string_view rest,
              std::string_view candidate, std::string& text, std::vector<TailSegment>& out);

// Receives candidates and the tail of the first of them; null when it did
// not cut (the candidates are left to whole trials). Candidates of one call
// have one tail, or tails of one shape that differ in texts the shape
// does not name (then `max_bytes` is the longest of their tails' texts).
using TailSink =
    std::function<void(std::span<const uint32_t> candidates, std::vector<TailSegment>* tail, size_t max_bytes)>;

struct TailWalk {
  const grammar::Tokenizer& tokenizer;  // built
  const Vocabulary& vocab;
  const VocabularyIndex& index;
  SegmentTexts& texts;
  WordAutomaton& automaton;
  // The texts a typed parse compares, to fill in TailSegment::compared on
  // the way; may be null.
  const ComparedTexts* compared;
  std::string_view rest;  // the input's text after its settled segments
  // Every candidate's tail cut from rest + candidate, none skipped.
  bool direct = false;

  // Calls `sink` for the candidates whose tail may scan; the others are
  // rejected.
  void run(const TailSink& sink);
};

}  // namespace tavrel::engine::synth
