// The chart of an input's settled segments (those that no text appended
// after them changes), on which the trials of a mask go on one candidate
// at a time, and the key that says whether it still holds for a later
// mask. The synthesizer asks it to open for an input and to try a text;
// only this object knows when the chart it has is the one it would build.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/grammar/tokenizer.h"
#include "engine/parse/compiled_grammar.h"
#include "engine/parse/parser.h"
#include "engine/structure/tree_text_size.h"
#include "semantics/ledger.h"
#include "semantics/runtime.h"
#include "typing/context.h"
#include "typing/term.h"

namespace tavrel::engine::synth {

class PrefixChart {
 public:
  // A parser over `grammar` with a clone of `runtime` (stores shared).
  PrefixChart(std::shared_ptr<const parse::CompiledGrammar> grammar, semantics::runtime::TypingRuntime runtime);

  // Makes the chart that of `settled`, the first segments of `input`
  // (ending at byte `offset`), under context `ctx_id` and half of each of
  // `limits` (a resumed trial counts steps and bytes in another order than
  // a whole parse, so it keeps a margin and leaves a candidate near a bound
  // to a whole trial). The chart kept from an earlier mask serves when it
  // still holds, or goes on over the segments that have settled since.
  // False when the chart could not be built within the bounds.
  bool open(std::string_view input, std::vector<grammar::Segment> settled, size_t offset, size_t ctx_id,
            const parse::parser::Limits& limits);
  // Whether `text` (the settled segments, then `tail`: at least one
  // segment, with offsets and indices in the whole text) parses, from the
  // chart; none when the answer is left to a whole trial. On acceptance
  // `text_size` receives the size of its tree text, which must stay within
  // half of `text_budget` (ids, and so a few bytes of text, may differ from
  // a whole parse's). `reads`, when given, receives what the trial read of
  // the text of the segment it watches.
  std::optional<bool> trial(std::string_view text, std::vector<grammar::Segment> tail, size_t text_budget,
                            size_t* text_size, semantics::TextReads* reads = nullptr);
  // The end of a mask: a chart that holds ids the mask's stores give back
  // is dropped, unless its opening can be done again (see Reopen); one
  // that holds none is kept for the next mask.
  void end_mask();
  // Called once the mask has given back what it added to the stores: a
  // typed chart kept for its next mask notes how it left them.
  void stores_restored();
  // See TypedParser::set_trials_share_verdicts_for_testing.
  void set_trials_share_verdicts_for_testing(bool on) { parser_.set_trials_share_verdicts_for_testing(on); }

 private:
  // What a kept chart was built from. It was kept because building it
  // interned nothing (an untyped grammar whose input was parsed already),
  // so every id it holds stays valid while the stores drop nothing.
  struct Key {
    std::string settled_text;
    size_t settled = 0;
    size_t ctx_id = 0;
    parse::parser::Limits limits;
    size_t evidence = 0, contexts = 0, transitions = 0;  // store sizes then
  };
  // Where the stores and the counters stand, and how often each store
  // dropped entries: while all of it is unchanged, so is every value.
  struct StoreState {
    semantics::runtime::Ledger::Mark mark;
    size_t truncations[3] = {0, 0, 0};
    bool operator==(const StoreState&) const = default;
  };
  StoreState store_state() const;
  // A typed chart holds ids of values its opening interned, which the end
  // of the mask gives back. Interned again in the same order, from stores
  // left as they were when it was opened, with the same draws, they take
  // the same ids, and the chart holds again: the next mask on the same
  // input need not build it.
  struct Reopen {
    Key key;
    StoreState from;  // before the opening
    std::vector<typing::term::Evidence> evidence;
    std::vector<typing::context::Context> contexts;
    std::vector<typing::context::ContextTransition> transitions;
    uint64_t rule_instances = 0, instantiations = 0;
    // As the mask that opened the chart left the stores; none while that
    // mask runs.
    std::optional<StoreState> left;
  };
  // Interns and draws again what the opening did; false, the stores given
  // back, when an id comes out otherwise.
  bool intern_again();

  // Whether the kept chart is the one `open` would build over the first of
  // the `settled` segments of `input` (all of them, or fewer before a feed
  // appended text).
  bool leads(std::string_view input, const std::vector<grammar::Segment>& settled, size_t ctx_id,
             const parse::parser::Limits& limits) const;

  parse::TypedParser parser_;
  bool open_ = false;
  std::optional<Key> kept_;
  std::optional<Reopen> reopen_;
  // Tree text sizes of the chart's nodes, and a trial's roots.
  structure::ast::TreeTextSizer sizer_;
  std::vector<size_t> roots_;
};

}  // namespace tavrel::engine::synth
