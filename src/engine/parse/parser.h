// The typed chart parser: an Earley-style chart driven by one FIFO task
// queue, whose items also carry typing state (start context, current
// context, obligations). Every parse re-tokenizes the whole input and
// rebuilds chart and arena; items still growing when the input runs out are
// closed off as partial nodes, so a sentence prefix still yields roots.
//
// The order of tasks fixes node ids, evidence ids and root order, so the
// loop, the seeding and the end phase follow one exact order. Nothing here
// recurses on the input: the queue is the only driver. The chart itself
// (items, tasks, tables) is in chart.h.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "engine/error.h"
#include "engine/grammar/spg.h"
#include "engine/grammar/tokenizer.h"
#include "engine/parse/arena.h"
#include "engine/parse/chart.h"
#include "engine/parse/compiled_grammar.h"
#include "engine/parse/kind_cache.h"
#include "engine/parse/word_seq_map.h"
#include "engine/structure/ast.h"
#include "semantics/obligation.h"
#include "semantics/runtime.h"
#include "semantics/verdict_cache.h"

namespace tavrel::engine::parse::parser {

// Bounds on one parse, so that no input can exhaust memory or run without
// end: a long right-recursive list makes a node per (start, end) pair.
// A parse past a bound fails with "parse too large: more than {} bytes",
// "... {} nodes" or "... {} steps".
//
// The byte bound counts what the parse adds to the arena and the chart:
// nodes, their alternatives and children, node bindings, and each chart
// table's entries at a fixed cost or as allocated for them (item keys,
// completions, the most tasks queued at once, waiters; Tables::bytes),
// never the room earlier parses left, so one input under one bound fails
// at the same step, or passes, whatever the parser ran before. A
// right-recursive list costs 70 to 85 bytes per node (60 of them in the
// arena), so the default allows 12 to 15 million nodes (a list of ~5,000
// elements) and fails within seconds; linear inputs
// (100,000-element lists, 10,000 nested parentheses) need a few nodes per
// token. Node ids stay below 2^31, where
// the arena's child encoding ends. A step is one task taken from the queue,
// one item taken in the end phase or one waiting item visited for a
// completion; linear inputs take 5 to 10 steps per token.
struct Limits {
  size_t max_bytes = size_t{1} << 30;
  size_t max_nodes = (size_t{1} << 31) - 1;
  size_t max_steps = 64'000'000;
  // Inputs of this many segments or more are refused; items keep positions
  // in 28 bits, so at most parser::kMaxSegments count.
  size_t max_segments = kMaxSegments;
};

}  // namespace tavrel::engine::parse::parser

namespace tavrel::engine::parse {

// A parse result: the forest, or the parser's error.
template <class T>
class ParseResult {
 public:
  ParseResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  ParseResult(error::PrefixError e) : v_(std::in_place_index<1>, std::move(e)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const error::PrefixError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, error::PrefixError> v_;
};

class TypedParser {
 public:
  // Empty input, no segments, empty tables and an empty arena; the grammar
  // resolved against the runtime's programs. The tables keep their storage
  // from one parse to the next.
  TypedParser(grammar::SPG grammar, semantics::runtime::TypingRuntime runtime);
  // The same over a grammar already resolved (by another parser of the
  // same runtime's stores).
  TypedParser(std::shared_ptr<const CompiledGrammar> grammar, semantics::runtime::TypingRuntime runtime);

  TypedParser(const TypedParser&) = default;
  TypedParser(TypedParser&&) = default;
  TypedParser& operator=(const TypedParser&) = default;
  TypedParser& operator=(TypedParser&&) = default;

  const grammar::SPG& grammar() const { return compiled_->grammar(); }
  const std::shared_ptr<const CompiledGrammar>& compiled() const { return compiled_; }
  // The typing runtime: its stores are shared with every parser made over
  // the same runtime; its segments are those of the last parse.
  const semantics::runtime::TypingRuntime& runtime() const { return runtime_; }
  // What the last parse left: its nodes, its chart, its text and segments.
  const arena::ParseArena& arena() const { return arena_; }
  const parser::Tables& tables() const { return tables_; }
  const std::string& input() const { return input_; }
  const std::vector<grammar::Segment>& segments() const { return segments_; }
  // The bounds of the next parse.
  const parser::Limits& limits() const { return limits_; }
  void set_limits(const parser::Limits& limits) { limits_ = limits; }
  // Where the parses log what they read of one segment's text
  // (semantics/text_reads.h); null, the default, for nowhere.
  void set_text_reads(semantics::TextReads* reads) { runtime_.text_reads = reads; }

  // Parses the whole input under the (already interned) context `ctx`.
  ParseResult<structure::ast::FusionAST> parse(std::string_view input, parser::ContextId ctx);
  // The same parse, reporting only its failure: no forest is built. State,
  // stores and trace lines are those of `parse`. On success `roots`, when
  // given, receives the roots (of arena(), valid until the next parse).
  std::optional<error::PrefixError> check(std::string_view input, parser::ContextId ctx,
                                          std::vector<size_t>* roots = nullptr);
  // Empties the arena and the chart and gives their storage back.
  void release_storage() {
    arena_.clear();
    tables_ = parser::Tables{};
  }

  // For tests only. A copy for a trial parse: grammar and tables copied,
  // arena snapshot (`file`/`line` name the caller for its trace line),
  // typing stores shared; the synthesizer's trials run on a parser of
  // their own that stands for one (see Synthesizer::begin_trial).
  TypedParser fork_for_testing(std::string_view file, uint32_t line) const;
  // Off, every finished item of a rule runs its typing program (the plain
  // path); on, equal runs within a parse share one. On by default.
  void set_remember_verdicts_for_testing(bool on) { remember_verdicts_ = on; }
  // Off, each resumed text starts with no remembered runs (the plain
  // path); on, runs remembered over one text serve the next while their
  // ids name the same values. On by default.
  void set_trials_share_verdicts_for_testing(bool on) { trials_share_verdicts_ = on; }
  // The arena and the runtime to change, for tests that put nodes in by
  // hand or swap a store.
  arena::ParseArena& arena_for_testing() { return arena_; }
  semantics::runtime::TypingRuntime& runtime_for_testing() { return runtime_; }

  // Queues one item per (nt, alt) pair at `position` under `ctx`, each with
  // its own rule's obligations.
  void seed(const std::vector<std::pair<size_t, size_t>>& pairs, size_t position, parser::ContextId ctx);
  void seed_one(size_t nt, size_t alt, size_t position, parser::ContextId ctx);
  // Queues a Process task unless an item with the same key (and, under a
  // grammar with typing rules, the same typing state) was queued.
  void enqueue_process(parser::Item item);
  // The completer step: the waiting item advanced over node `node`.
  ParseResult<parser::Item> resume(const parser::Waiter& waiter, size_t node) const {
    return resume(waiter.item, node);
  }
  ParseResult<parser::Item> resume(const parser::Item& waiting, size_t node) const;
  // The same, queued as enqueue_process would; dropped when it fails.
  void resume_queued(const parser::Item& waiting, size_t node);
  // Turns an item into a typed arena node; none when typing rejects it.
  ParseResult<std::optional<size_t>> finish(const parser::Item& item);

  // The status a node of the item would have: partial unless every symbol
  // is matched and every child is finished, extensible when a child may
  // still grow. It reads the summary the item keeps (Item::children_state);
  // the plain twin reads the children.
  arena::NodeStatus node_status(const parser::Item& item) const;
  arena::NodeStatus node_status_plain_for_testing(const parser::Item& item) const;

  // The evidence of a node of a rule-less, non-transparent alternative:
  // its children's types under the nonterminal's name, their equations
  // merged, or its text. The plain twin builds and interns it;
  // structural_evidence remembers it per parse and builds through the
  // plain twin what it has not seen.
  struct Structural {
    enum class Kind : uint8_t { Typed, Undetermined, Rejected };
    Kind kind = Kind::Typed;
    size_t evidence = 0;  // Typed and Undetermined
  };
  Structural structural_evidence_plain(const parser::Item& item);
  Structural structural_evidence(const parser::Item& item);

  // Steps taken by the current (or last) parse; see parser::Limits.
  size_t steps() const { return steps_; }

  // Many texts that begin with the same settled segments (segments that no
  // appended text changes) share the chart up to the end of them: it is
  // built once by open_prefix, and check_resumed completes it for one
  // whole text and reports what `check` would, except that node and
  // evidence ids may differ and steps and bytes are counted in another
  // order (callers keep a margin to the bounds). rewind_resumed takes the
  // chart back to the boundary for the next text. A parse or check drops
  // the shared chart.
  std::optional<error::PrefixError> open_prefix(std::string_view text, std::vector<grammar::Segment> settled,
                                                parser::ContextId ctx);
  // Moves the boundary past `more` (at least one segment), the segments of
  // `text` that follow the settled ones and have settled since: the chart
  // then holds the items of a prefix opened over all of them, in another
  // order (so other node ids). On failure the shared chart is dropped.
  std::optional<error::PrefixError> extend_prefix(std::string_view text, std::vector<grammar::Segment> more);
  // `tail`: the segments of `text` after the settled ones (at least one),
  // with their offsets and indices in the whole text.
  std::optional<error::PrefixError> check_resumed(std::string_view text, std::vector<grammar::Segment> tail,
                                                  std::vector<size_t>* roots);
  void rewind_resumed();
  // Drops the shared chart.
  void close_prefix();

 private:
  using SymInfo = CompiledGrammar::Symbol;
  using AltInfo = CompiledGrammar::Alternative;

  semantics::runtime::TypingRuntime runtime_;
  arena::ParseArena arena_;
  parser::Tables tables_;
  std::string input_;
  std::vector<grammar::Segment> segments_;
  parser::Limits limits_;

  // The snapshot of the arena a forest of the last parse holds.
  arena::ParseArena forest_arena() const;
  // Everything of `parse` up to the sorted roots.
  ParseResult<std::vector<size_t>> run(std::string_view input, parser::ContextId ctx);
  // Resets chart, arena and step count for `segs` and seeds the start
  // symbol under `ctx`: the common start of a whole parse and of an open
  // prefix. Gives the start symbol's index.
  ParseResult<size_t> start_parse(std::vector<grammar::Segment> segs, parser::ContextId ctx);
  std::optional<error::PrefixError> process(const parser::Item& item);
  void scan(const parser::Item& item, const grammar::Symbol& sym, const SymInfo& info);
  void predict(const parser::Item& item, size_t child_nt, const grammar::Symbol& sym);
  void register_completion(size_t nt, size_t start, size_t end, size_t node, parser::ContextId start_ctx);
  // Whether an item of key `k` and typing state `sig` is new (and marks it
  // queued): the key alone without typing rules, else the key and state.
  bool admit(const parser::ItemKey& k, uint32_t sig) {
    const bool fresh = tables_.seen.insert(k);
    if (!typed_) return fresh;
    return tables_.variants.admit(k, sig, fresh);
  }
  // The obligations of `next` (a copy of the waiting item's) that the node
  // child just taken at (dot, alt) resolves, by a one-step route or by a
  // route into it; `next.sig` takes in what they and the node tell.
  void take_node_child(parser::Item& next, size_t dot, size_t alt, const arena::ArenaNode& node) const;
  // The evidence ids of the item's node children, in order, into `out`.
  void child_evidence(const parser::Item& item, std::vector<size_t>& out) const;
  std::optional<error::PrefixError> end_phase();
  // Counts one step; true once the parse is past its step bound.
  bool charge() { return ++steps_ > limits_.max_steps; }
  // The parts of resume: the context after the node's effect, then the
  // advanced item.
  std::optional<error::PrefixError> advanced_ctx(const parser::Item& waiting, const arena::ArenaNode& node,
                                                 uint32_t& ctx) const;
  void advance_into(const parser::Item& waiting, size_t node_id, const arena::ArenaNode& node, uint32_t ctx,
                    parser::Item& next) const;
  // The "parse too large" failure when a bound is passed. The loop asks
  // at every step, so the test that nothing is passed stays inline.
  std::optional<error::PrefixError> over_limits() const {
    const Limit passed = passed_limit();
    if (passed == Limit::None) [[likely]]
      return std::nullopt;
    return limit_failure(passed);
  }
  enum class Limit : uint8_t { None, Bytes, Nodes, Steps, Contexts };
  // The first bound passed, in the order their failures are reported.
  Limit passed_limit() const {
    if (arena_.bytes() + tables_.bytes() > limits_.max_bytes) return Limit::Bytes;
    if (arena_.node_count() > limits_.max_nodes) return Limit::Nodes;
    if (steps_ > limits_.max_steps) return Limit::Steps;
    // Items keep context ids in 32 bits.
    if (runtime_.contexts && runtime_.contexts->size() > UINT32_MAX) return Limit::Contexts;
    return Limit::None;
  }
  // The failure of bound `passed`.
  error::PrefixError limit_failure(Limit passed) const;
  // The same failure for an input of too many segments, checked before
  // any item is made.
  std::optional<error::PrefixError> too_many_segments() const;

  // Classification of a segment against a terminal, cached per parse.
  uint8_t classify(size_t terminal_id, const regex::Regex& re, size_t segment);

  semantics::verdict::VerdictCache verdicts_;
  // See set_remember_verdicts_for_testing.
  bool remember_verdicts_ = true;
  // See set_trials_share_verdicts_for_testing.
  bool trials_share_verdicts_ = true;
  WordSeqMap leaf_evidence_;  // span text -> evidence id
  WordSeqMap con_evidence_;   // (nt, children's evidence ids) -> evidence id
  std::vector<uint64_t> evidence_key_;
  // The two caches hold ids of this store's entries and nonterminal
  // indices of these names, so they serve later parses too (a synthesizer
  // parses its whole input again on every request) while the store has
  // dropped nothing and the names are the same.
  std::shared_ptr<const semantics::evidence::EvidenceStore> evidence_owner_;
  size_t evidence_truncations_ = 0;
  const CompiledGrammar* evidence_grammar_ = nullptr;
  // Empties the caches unless they still hold for this parse.
  void refresh_evidence_caches();

  std::shared_ptr<const CompiledGrammar> compiled_;
  // Whether the grammar has typing programs: then items keep typing states.
  bool typed_ = false;
  // Evidence::shape_hash by evidence id (0: not yet known), for the typing
  // states; emptied with the evidence caches, as ids may be given back.
  mutable std::vector<uint64_t> shapes_;
  uint64_t evidence_shape(size_t id) const;
  std::vector<size_t> eq_sources_;  // scratch of child_evidence

  parser::KindCache classified_;
  size_t steps_ = 0;

  // The chart at the end of the settled segments (see open_prefix). The
  // texts after it only add items, nodes and completions that end past the
  // boundary, and ask the tables for those alone, except for the waiters
  // and the arena, which they also read before it: so a text starts from
  // fresh completion and cache tables, and the item keys, the waiters and
  // the arena are cut back to their marks afterwards.
  struct Boundary {
    size_t settled = 0;  // segments before the boundary
    size_t start_nt = 0;
    parser::ContextId ctx = 0;
    std::vector<parser::Item> pending;  // items about to scan the first segment past it
    arena::ParseArena::Mark arena;
    parser::Waiters::Mark waiters;
    size_t steps = 0;
    parser::ItemKeySet::Mark seen;
    parser::ItemVariants::Mark variants;
    size_t table_bytes = 0;  // the completion and task tables left behind
  };
  std::optional<Boundary> boundary_;
  // While set, the input is known to go on: no segment counts as the last.
  bool open_end_ = false;
  // The task loop: runs the queued tasks until none is left or a bound is
  // passed. Whole parses and the resumable parse both run it.
  std::optional<error::PrefixError> drain_tasks();
  // The sorted, distinct nodes of a completion entry: a parse's roots.
  std::vector<size_t> roots_of(const parser::Completions::Entry& found) const;
  // Puts `tail` after the settled segments and starts the chart past the
  // boundary afresh: new completion and task tables, empty caches, the
  // boundary's step count.
  void enter_past_boundary(std::string_view text, std::vector<grammar::Segment> tail);
  // Scans the items left at the boundary over the first segment past it.
  std::optional<error::PrefixError> scan_pending(const std::vector<parser::Item>& pending);
  // Records the chart as it stands as the boundary (all but table_bytes).
  void mark_boundary(Boundary& b);
};

}  // namespace tavrel::engine::parse
