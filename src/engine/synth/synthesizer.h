// The synthesizer: a grammar, a growing input, an initial typing context
// and a typed chart parser. Every request re-parses the whole input; what it
// keeps is a copy of the last successful forest. Trial parses (try_feed)
// run on a fork and leave the synthesizer unchanged.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/grammar/spg.h"
#include "engine/parse/parser.h"
#include "engine/structure/ast.h"
#include "engine/structure/text_extent.h"
#include "engine/structure/tree_text_size.h"
#include "engine/synth/prefix_chart.h"
#include "engine/synth/tail_shape.h"
#include "engine/synth/vocabulary.h"
#include "engine/synth/word_automaton.h"
#include "result.h"
#include "semantics/runtime.h"
#include "typing/context.h"

namespace tavrel::engine::synth {

// Whether a failure text of the calls below reports one of the parse's
// size bounds ("parse too large: ...", "tree text too large: ..."): the
// input was too large to decide, which says nothing about its syntax.
bool is_size_bound(std::string_view failure);

class Synthesizer {
 public:
  // Builds the runtime and the parser; parses nothing.
  Synthesizer(grammar::SPG grammar, std::string input);

  const grammar::SPG& grammar() const { return grammar_; }
  // The typing runtime, whose stores the parser and every trial share.
  const semantics::runtime::TypingRuntime& runtime() const { return runtime_; }
  const parse::TypedParser& parser() const { return parser_; }
  const std::string& input() const { return input_; }
  // The context last copied in, which try_feed and mask parse under.
  const typing::context::Context& context() const { return ctx_; }
  // The forest of the last successful parse, until the input or the
  // context changes.
  const std::optional<structure::ast::FusionAST>& cache() const { return cache_; }
  // The bounds of every parse and trial from now on; the cached forest
  // and failure, found under others, are dropped.
  void set_limits(const parse::parser::Limits& limits);
  // A parse whose tree text would pass this many bytes fails as too large,
  // in every call alike, so that no verdict promises a forest that feed or
  // try_feed would then refuse to print.
  size_t text_budget() const { return text_budget_; }
  void set_text_budget(size_t bytes);

  // The forest of the current input under context(); "Parse error: {}" on
  // failure. Where `text` is given, it receives the extent of the forest's
  // tree text when this call sized it (not when it returns the cached
  // forest); so do the other calls below that take an extent.
  Result<structure::ast::FusionAST> ast(std::optional<structure::ast::TextExtent>* text = nullptr);
  // Copies `context` in, then parses.
  Result<structure::ast::FusionAST> parse_with(const typing::context::Context& context);
  // parse_with without copying the forest out: the cached forest (valid
  // until the next call that parses), or the failure parse_with gives, and
  // the state parse_with leaves either way. Where `text` is given, it is
  // set to the extent of the tree text that the budget check measured, so
  // that the text is written without sizing it again.
  Result<const structure::ast::FusionAST*> parse_cached(const typing::context::Context& context,
                                                        std::optional<structure::ast::TextExtent>* text = nullptr);
  // Copies `context` in, appends `token` to the input (no separator),
  // parses. The token stays even when the parse fails.
  Result<structure::ast::FusionAST> feed_with(std::string_view token, const typing::context::Context& context,
                                              std::optional<structure::ast::TextExtent>* text = nullptr);
  // The plain twin of feed_with: the input parsed before and after the
  // token, and once more after a failure. feed_with leaves out the parses
  // whose outcome is already known when that changes no result, id or
  // store, and takes this path itself otherwise.
  Result<structure::ast::FusionAST> feed_with_plain(std::string_view token, const typing::context::Context& context,
                                                    std::optional<structure::ast::TextExtent>* text = nullptr);
  // Parses input + token on a fork; changes nothing here.
  // "try_feed failed: {}" on failure.
  Result<structure::ast::FusionAST> try_feed(std::string_view token,
                                             std::optional<structure::ast::TextExtent>* extent = nullptr);
  // Whether try_feed(token) would return a forest; the same trial parse
  // (stores, counters, trace lines) without building the forest.
  bool try_feed_ok(std::string_view token);
  // try_feed_ok for each candidate, in order, except that the trials leave
  // nothing behind: what they intern is dropped and the fresh-name counters
  // are given back, so every later result (ids, types, tree text) is what it
  // would have been without the mask. Candidates that cut the input's end
  // into the same segments are parsed once, and those that leave a segment
  // no terminal can scan are not parsed. The chart of the input's settled
  // segments (those no appended text changes) is built once, and each trial
  // goes on from it.
  std::vector<bool> mask(const std::vector<std::string>& candidates);
  // The same over a vocabulary that later masks are likely to get again:
  // its index (its candidates cut, their heads in a trie) is kept for as
  // long as the same vocabulary comes back.
  std::vector<bool> mask_vocabulary(const std::shared_ptr<const Vocabulary>& vocab);
  // The plain twin of `mask`: one whole trial parse of input + candidate
  // per candidate, each isolated the same way. Any faster mask must agree;
  // mask takes this path itself with tracing on or without a tokenizer.
  std::vector<bool> mask_plain(const std::vector<std::string>& candidates);
  // Replaces the input and parses; a failure is not reported.
  void set_input(std::string_view text);

  // For tests only. The plain twin of parse_with and parse_cached: the
  // context copied in, the cache dropped and the input parsed twice, the
  // forest copied out of each. They leave out the copies, and the second
  // parse where it changes nothing.
  Result<structure::ast::FusionAST> parse_with_plain_for_testing(const typing::context::Context& context);

  // Off, mask lets no candidates share a trial and skips no tail, so that
  // every candidate takes its own trial (and the resumed trials meet every
  // kind of tail). On by default.
  void set_mask_shares_trials_for_testing(bool on) { mask_shares_trials_ = on; }
  // Off, each resumed trial of a mask types its nodes afresh; on, typing
  // runs remembered in one trial serve the next where their ids name the
  // same values (see semantics::verdict::VerdictCache). On by default.
  void set_trials_share_verdicts_for_testing(bool on);
  // Off, every tail that no shape holds takes its own trial; on, a tail
  // that differs from one tried before in its last segment's text alone
  // goes as that one went when the text was read only by context lookups
  // that answer both texts alike (semantics/text_reads.h). On by default.
  void set_trials_share_reads_for_testing(bool on) { trials_share_reads_ = on; }

 private:
  grammar::SPG grammar_;
  semantics::runtime::TypingRuntime runtime_;
  parse::TypedParser parser_;
  std::string input_;
  typing::context::Context ctx_;
  std::optional<structure::ast::FusionAST> cache_;
  size_t text_budget_ = structure::ast::kTreeTextBudget;

  // The failure of the last parse_into_cache: its text, and the input and
  // context it was for.
  struct Failure {
    std::string text;
    std::string input;
    size_t ctx = 0;
  };
  std::optional<Failure> failure_;
  // See set_mask_shares_trials_for_testing.
  bool mask_shares_trials_ = true;
  // See set_trials_share_verdicts_for_testing.
  bool trials_share_verdicts_ = true;
  // See set_trials_share_reads_for_testing.
  bool trials_share_reads_ = true;
  // The parser that trial parses run on. A trial parse only reads the
  // grammar copy and the shared typing stores (parse resets tables and
  // arena), so one parser made once serves every trial exactly as a fresh
  // fork would, without copying the grammar per candidate.
  std::optional<parse::TypedParser> trial_;
  // The chart of the settled segments that a mask's trials go on from.
  std::optional<PrefixChart> prefix_;
  // The tokenizer of the grammar, built, and the vocabulary of the last
  // mask with its index and the segment texts it names (the first
  // index_texts_; a mask's own come after them until the next mask).
  std::optional<grammar::Tokenizer> tokenizer_;
  std::shared_ptr<const Vocabulary> vocab_;
  std::optional<SegmentTexts> texts_;
  std::optional<WordAutomaton> automaton_;
  std::optional<VocabularyIndex> index_;
  // Texts the index names come first; a mask's own come after them.
  size_t index_texts_ = 0;
  static constexpr size_t kMaskTexts = size_t{1} << 16;
  // What masks know of the input's settled segments, kept while the input
  // grows after them: the texts typing may compare a tail with, whether
  // every settled segment scans and whether one holds a space.
  struct KeptSettled {
    std::optional<ComparedTexts> compared;
    size_t ctx_id = 0;
    std::string text;                               // the input up to their end
    std::vector<std::pair<size_t, size_t>> bounds;  // of the segments taken in
    bool scannable = true;
    bool spaced = false;
  };
  KeptSettled kept_settled_;

  // The failure of a parse of `text` whose tree text is past text_budget();
  // when it fits, the text's extent goes to `extent` where given.
  std::optional<error::PrefixError> over_budget(const parse::arena::ParseArena& arena,
                                                const std::vector<grammar::Segment>& segments,
                                                const std::vector<size_t>& roots, std::string_view text,
                                                std::optional<structure::ast::TextExtent>* extent = nullptr) const;

  // Whether parsing the current input again under the same context would
  // leave every store, counter and trace exactly as it is.
  bool reparse_changes_nothing() const;
  // The first of the two parses parse_with stands for: copies `context` in
  // and gives the cached forest, or null when the parse fails (then
  // failure_after_cached takes the second).
  const structure::ast::FusionAST* parse_into_cache(const typing::context::Context& context,
                                                    std::optional<structure::ast::TextExtent>* text = nullptr);
  // Right after parse_into_cache returned null: the failure of ast() with
  // the state ast() leaves. The parse is not repeated when repeating it
  // would change nothing (see reparse_changes_nothing).
  Result<structure::ast::FusionAST> failure_after_cached();

  // The common start of a trial: trace lines, the trial parser, the text.
  parse::TypedParser& begin_trial(std::string_view token, std::string& text);
  void end_trial();
};

}  // namespace tavrel::engine::synth
