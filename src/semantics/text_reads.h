// What a parse read of one segment's text through its typing rules: the
// contexts it looked the text up in, exactly or as the start of a longer
// name, and what each lookup found. A parse of another text in that place,
// which the terminals classify alike and every one of those lookups
// answers alike, goes step for step as this one did: the same decisions,
// contexts, evidence and nodes (only the tree text's size differs). Any
// other read (a context extended or an effect keyed by the text, a leaf
// made of a span that holds it under typing rules) leaves nothing to
// compare, and the reads are opaque. Without typing rules a leaf decides
// nothing: it only shows in the tree text. A typing run remembered in an earlier trial whose key holds
// the text is run again rather than taken (VerdictCache::find), so that
// its lookups are logged too.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/parse/node_values.h"
#include "typing/context.h"
#include "typing/term.h"

namespace tavrel::semantics {

class TextReads {
 public:
  explicit TextReads(size_t segment) : segment_(segment) {}

  size_t segment() const { return segment_; }
  // Whether `lexeme` spans the watched segment (alone or with others).
  bool watches(const engine::parse::arena::Lexeme& lexeme) const {
    return lexeme.start <= segment_ && segment_ < lexeme.end;
  }
  // Whether it is the watched segment alone: its text is the segment's.
  bool alone(const engine::parse::arena::Lexeme& lexeme) const {
    return lexeme.start == segment_ && lexeme.end == segment_ + 1;
  }

  // Where the lookups of `lexeme`'s text are logged: `reads` (may be null)
  // when it is the watched segment alone, null otherwise; a text that joins
  // the watched segment to others is read otherwise, and makes them opaque.
  static TextReads* for_lookups(TextReads* reads, const engine::parse::arena::Lexeme& lexeme) {
    if (!reads || !reads->watches(lexeme)) return nullptr;
    if (!reads->alone(lexeme)) reads->make_opaque();
    return reads;
  }
  // `lexeme`'s text is read otherwise than by a lookup: `reads` (may be
  // null) are opaque when it spans the watched segment.
  static void read_otherwise(TextReads* reads, const engine::parse::arena::Lexeme& lexeme) {
    if (reads && reads->watches(lexeme)) reads->make_opaque();
  }

  // ctx.lookup(text) found `found`; ctx.lookup_starts_with(text) when
  // `starting`.
  void looked_up(const typing::context::Context& ctx, bool starting, const typing::term::Term* found);
  void make_opaque() { opaque_ = true; }
  bool opaque() const { return opaque_; }

  // Whether every lookup made, done with `text`, finds what it found.
  bool answered_alike(std::string_view text) const;

  // Past this many lookups the reads are opaque.
  static constexpr size_t kMaxReads = 64;

 private:
  struct Read {
    typing::context::Context ctx;
    bool starting = false;
    std::optional<typing::term::Term> found;
  };
  size_t segment_;
  bool opaque_ = false;
  std::vector<Read> reads_;
};

}  // namespace tavrel::semantics
