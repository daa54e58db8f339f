// Which tails a mask may answer alike. A trial reads a tail segment's text
// in two ways: through the terminals (the kind each gives the text, which
// SegmentTexts classifies) and, in a typed grammar, through the values the
// typing rules compare (leaves, names looked up in a context, a growing
// last token looked up as the start of a name). A text that no such
// comparison can tell from another one of its class is read alike; tails
// whose segments are read alike, with equal texts at equal places, have
// one shape, and their trials go step for step alike. Only the tree text's
// size differs, which the mask allows for.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/synth/vocabulary.h"
#include "semantics/runtime.h"
#include "typing/context.h"

namespace tavrel::engine::synth {

// The texts a parse can compare a tail segment's text with, besides the
// tail's own: the settled segments' texts and, in a typed grammar, every
// text of a leaf or name in the typing rules, the rewrite rules and the
// context, each also as a leaf reads it and split at its spaces (joined
// segments are compared as one text).
class ComparedTexts {
 public:
  // The typing texts of `runtime` and `ctx` (none for an untyped
  // grammar). `texts` names the first `named` texts once for all: their
  // relations are found from this side, each text here looked up with its
  // prefixes.
  ComparedTexts(const semantics::runtime::TypingRuntime& runtime, const typing::context::Context& ctx,
                const SegmentTexts& texts, size_t named);

  // Adds a settled segment's text, with what a leaf reads of it (`texts`
  // is the one given to the constructor, its first ids the same). More
  // texts than a mask needs only name more tails by their text, which is
  // sound, so texts of segments that are no longer settled may stay.
  void add(std::string_view text, const SegmentTexts& texts);
  // Makes sorted() and the relations of the named texts current.
  void prepare();
  // Forgets what relation() remembered of texts named after the first
  // `named` (a mask's own, whose ids are given out again).
  void forget_later_relations() { relations_.clear(); }
  size_t size() const { return exact_.size(); }

  bool typed() const { return typed_; }
  bool contains(std::string_view text) const { return exact_.count(text) != 0; }
  // Whether some text here is longer than `text` and begins with it.
  bool extends(std::string_view text) const;
  // Both, as TailSegment::compared bits, for a named text (remembered per
  // id; `id` names `text` in the one SegmentTexts this is used with).
  uint8_t relation(uint32_t id, std::string_view text) const;
  // The same for an id of `texts`, whose text is read only when the
  // relation is not known already.
  uint8_t relation(uint32_t id, const SegmentTexts& texts) const {
    return id < named_.size() ? named_[id] : relation(id, texts.text(id));
  }
  // The texts, sorted: those that begin with some text form a range.
  const std::vector<std::string_view>& sorted() const { return sorted_; }

 private:
  void insert(std::string_view text, const SegmentTexts& texts);
  bool typed_ = false;
  std::deque<std::string> owned_;
  std::unordered_set<std::string_view> exact_;
  std::vector<std::string_view> sorted_;
  size_t sorted_count_ = 0;                 // sorted_ is in order up to here
  std::vector<uint8_t> named_;              // relations of the first ids
  mutable std::vector<uint8_t> relations_;  // per later id: bits + 1, 0 unknown
};

// A tail segment as a mask sees it.
struct TailSegment {
  static constexpr uint8_t kCompared = 1;  // ComparedTexts::contains
  static constexpr uint8_t kExtended = 2;  // ComparedTexts::extends
  static constexpr uint8_t kUnknown = 0x80;
  std::string_view text;
  uint32_t id = SegmentTexts::kNone;  // kNone: not named in SegmentTexts
  uint32_t kinds_class = SegmentTexts::kNone;
  uint8_t ways = 0;
  uint8_t compared = kUnknown;  // the two bits above, when known
};

// Whether a leaf made of `text` may hold another text: leaves are read
// trimmed of White_Space and without one pair of enclosing quotes.
bool leaf_may_differ(std::string_view text);

// Whether the tail (its last segment the input's last) has a shape, and
// its key in `out`: per segment its terminal class and either its text
// (when a comparison may tell it from others) or the first tail segment
// with the same text. Tails with equal keys parse alike. False when a text
// holds a space (joined texts would no longer say which segments are
// equal), has no class, or when the typed last segment begins another
// tail segment (a growing name is looked up as the least name it begins,
// an order the key does not keep). Fills in `compared` where unknown and
// names the texts the key holds.
bool tail_shape(SegmentTexts& texts, std::span<TailSegment> tail, const ComparedTexts& compared,
                std::vector<uint32_t>& out);

}  // namespace tavrel::engine::synth
