// The chart parser's task loop: seeding, scanning, completion, the end
// phase and the roots. Prediction lives in predict.cpp, node completion in
// finish.cpp.
#include "engine/parse/parser.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "engine/debug.h"
#include "engine/parse/literal_match.h"
#include "regex/ops.h"

namespace tavrel::engine::parse {

using arena::ArenaChild;
using arena::Lexeme;
using error::PrefixError;
using parser::ContextId;
using parser::Item;
using parser::Key;
using parser::Task;
using structure::ast::FusionAST;

// A snapshot of the pools tagged with the place it is taken; parse builds its forest on it and
// check takes one the same way.
arena::ParseArena TypedParser::forest_arena() const { return arena_.snapshot(__FILE__, __LINE__); }

namespace {

// Every value is nonzero because KindCache answers 0 for a pair not yet classified, so classify
// can test a cached kind as a truth value.
enum Classified : uint8_t { kExtensible = 1, kComplete = 2, kPrefix = 3, kNoMatch = 4 };

uint8_t to_classified(regex::ops::PrefixStatus::Kind k) {
  switch (k) {
    case regex::ops::PrefixStatus::Kind::Extensible: return kExtensible;
    case regex::ops::PrefixStatus::Kind::Complete: return kComplete;
    case regex::ops::PrefixStatus::Kind::Prefix: return kPrefix;
    case regex::ops::PrefixStatus::Kind::NoMatch: return kNoMatch;
  }
  // Reached only for a value outside the enumerators, which then counts as no match.
  return kNoMatch;
}

}  // namespace

TypedParser::TypedParser(grammar::SPG g, semantics::runtime::TypingRuntime rt)
    : runtime_(std::move(rt)),
      compiled_(std::make_shared<const CompiledGrammar>(std::move(g), runtime_)),
      typed_(compiled_->typed()) {}

// Shares a grammar compiled once with other parsers instead of compiling its own.
TypedParser::TypedParser(std::shared_ptr<const CompiledGrammar> compiled, semantics::runtime::TypingRuntime rt)
    : runtime_(std::move(rt)), compiled_(std::move(compiled)), typed_(compiled_->typed()) {}

// Copies the arena as a snapshot, the tables, input, segments, limits and the verdict settings;
// members not copied here, such as the classification cache, the verdicts and the step count, are
// left as the constructor makes them.
TypedParser TypedParser::fork_for_testing(std::string_view file, uint32_t line) const {
  TypedParser copy(compiled_, runtime_);
  copy.arena_ = arena_.snapshot(file, line);
  copy.tables_ = tables_;
  copy.input_ = input_;
  copy.segments_ = segments_;
  copy.limits_ = limits_;
  copy.remember_verdicts_ = remember_verdicts_;
  copy.trials_share_verdicts_ = trials_share_verdicts_;
  return copy;
}

// Cached evidence ids hold only for the same store, with the same truncation count, under the same
// compiled grammar; with no store at all the caches are emptied on every call.
void TypedParser::refresh_evidence_caches() {
  const auto& store = runtime_.evidence;
  if (store && store == evidence_owner_ && store->truncations() == evidence_truncations_ &&
      compiled_.get() == evidence_grammar_)
    return;
  // A new store, or one that dropped entries: the ids held are stale. The
  // room stays; a map with none yet gets room for the entries a parse of
  // this many segments usually makes.
  leaf_evidence_.clear_keeping_room();
  con_evidence_.clear_keeping_room();
  shapes_.clear();
  // Sizes from segments_, so start_parse must set it first: 800 segments reserve 100 leaf and 400
  // constructor entries.
  leaf_evidence_.reserve(segments_.size() / 8);
  con_evidence_.reserve(segments_.size() / 2);
  evidence_owner_ = store;
  evidence_truncations_ = store ? store->truncations() : 0;
  evidence_grammar_ = compiled_.get();
}

// Memoized per terminal and segment, since one segment is tried against the same terminal from
// many items; the terminal count passed on the first set fixes the dense layout for the parse.
uint8_t TypedParser::classify(size_t terminal_id, const regex::Regex& re, size_t segment) {
  if (const uint8_t known = classified_.get(terminal_id, segment)) return known;
  const uint8_t k = to_classified(regex::ops::prefix_kind(re, segments_[segment].text));
  classified_.set(terminal_id, segment, k, compiled_->terminals().size());
  return k;
}

void TypedParser::seed(const std::vector<std::pair<size_t, size_t>>& pairs, size_t position, ContextId ctx) {
  for (const auto& [n, a] : pairs) seed_one(n, a, position, ctx);
}

// A seed's key has dot 0 and start equal to end, so seeding the same pair twice at a position
// queues it once.
void TypedParser::seed_one(size_t n, size_t a, size_t position, ContextId ctx) {
  // A seed has no children, so no typing state: its key alone tells it
  // apart, and a seed already queued is known before its item is made.
  if (!tables_.seen.insert(parser::ItemKey{{n, a, 0, position, position, ctx}})) return;
  // The item is written in place in its new task rather than built and moved.
  Item& item = tables_.tasks.push_process();
  item.obligations = compiled_->obligations(n, a);
  item.nt = static_cast<uint32_t>(n);
  item.alt = static_cast<uint16_t>(a);
  item.dot = 0;
  // The context a reading started under tells it apart from one of the
  // same key started under another (children's effects can bring both to
  // one context): each completes for the parents of its own context.
  item.sig = typed_ ? parser::start_state(ctx) : 0;
  item.start = item.end = static_cast<uint32_t>(position);
  item.start_ctx = item.ctx = parser::item_ctx(ctx);
}

// The duplicate is dropped before anything is moved into the queue.
void TypedParser::enqueue_process(Item item) {
  if (!admit(item.key(), item.sig)) return;
  tables_.tasks.push_process() = std::move(item);
}

// `ctx` starts as the waiting item's context, so a node with no effect leaves it unchanged; an
// effect applies the transition's bindings in order onto a copy of the current context and interns
// the result, and a context or transition id that does not resolve is reported at the node's end.
std::optional<PrefixError> TypedParser::advanced_ctx(const Item& waiting, const arena::ArenaNode& node,
                                                     uint32_t& ctx) const {
  ctx = waiting.ctx;
  if (!node.effect) return std::nullopt;
  const auto* current = runtime_.contexts->at(waiting.ctx);
  const auto* transition = runtime_.transitions->at(*node.effect);
  if (!current || !transition)
    return PrefixError{"semantic effect failed during resume: " + error::TransitionError::rejected().debug(), node.end};
  typing::context::Context updated = *current;
  for (const auto& [name, term] : transition->bindings) updated = updated.shadow(name, term);
  ctx = parser::item_ctx(runtime_.contexts->intern(std::move(updated)));
  return std::nullopt;
}

// Builds `next` as `waiting` advanced over one child node; obligations and state are set before
// take_node_child, which updates them from the node.
void TypedParser::advance_into(const Item& waiting, size_t node_id, const arena::ArenaNode& node, uint32_t ctx,
                               Item& next) const {
  next.obligations = waiting.obligations;
  next.sig = waiting.sig;
  // Without typing programs (every item of an untyped grammar) nothing
  // resolves and nothing is told apart.
  if (typed_) take_node_child(next, waiting.dot, waiting.alt, node);
  next.children = waiting.children;
  next.children.push_back(ArenaChild::of_node(node_id));
  // Flags gather over the children: the node's status, and kSomeOpen for any node not marked
  // whole.
  next.children_state = waiting.children_state | Item::state_of(node.status) | (node.whole ? 0 : Item::kSomeOpen);
  next.nt = waiting.nt;
  next.alt = waiting.alt;
  next.dot = static_cast<uint16_t>(waiting.dot + 1);
  next.start = waiting.start;
  next.end = node.end;
  next.start_ctx = waiting.start_ctx;
  next.ctx = ctx;
}

// Unlike resume_queued, reports a missing node or a failed effect as an error instead of dropping
// the reading.
ParseResult<Item> TypedParser::resume(const Item& waiting, size_t node_id) const {
  const arena::ArenaNode* node = arena_.node(node_id);
  if (!node) return PrefixError{"missing node during resume", waiting.end};
  uint32_t ctx = 0;
  if (auto err = advanced_ctx(waiting, *node, ctx)) return *err;
  Item next;
  advance_into(waiting, node_id, *node, ctx, next);
  return next;
}

void TypedParser::resume_queued(const Item& waiting, size_t node_id) {
  // As enqueue_process(resume(...)), but without typing states an item
  // already queued is known from its key before its obligations and
  // children are made.
  const arena::ArenaNode* node = arena_.node(node_id);
  if (!node) return;
  uint32_t ctx = 0;
  if (advanced_ctx(waiting, *node, ctx)) return;
  // The key the advanced item would have: dot one on, end at the node's end, context after the
  // node's effect.
  const parser::ItemKey key{{waiting.nt, waiting.alt, waiting.dot + size_t{1}, waiting.start, node->end, ctx}};
  if (!typed_) {
    if (!tables_.seen.insert(key)) return;
    advance_into(waiting, node_id, *node, ctx, tables_.tasks.push_process());
    return;
  }
  Item next;
  advance_into(waiting, node_id, *node, ctx, next);
  if (!admit(key, next.sig)) return;
  tables_.tasks.push_process() = std::move(next);
}

void TypedParser::register_completion(size_t nt, size_t start, size_t end, size_t node, ContextId start_ctx) {
  tables_.completed.add(nt, start, end, start_ctx, node);
}

// An item at or past the last segment cannot scan more and waits for the end phase in the
// frontier.
void TypedParser::scan(const Item& item, const grammar::Symbol& sym, const SymInfo& info) {
  const size_t nseg = segments_.size();
  if (item.end >= nseg) {
    tables_.frontier.push_back(item);
    return;
  }
  // Only the final segment of input that is not open-ended may stand as a token that could still
  // grow or as an unfinished prefix.
  const bool last = !open_end_ && item.end + 1 == nseg;
  uint8_t complete = 0, extensible = 0;
  // Literals are compared byte by byte; other terminals go through the regex and the per-parse
  // cache.
  const uint8_t kind = info.literal ? to_classified(literal_prefix_kind(*info.literal, segments_[item.end].text))
                                    : classify(info.terminal_id, sym.regex, item.end);
  // Extensible counts as a complete token that is marked extensible only on the last segment; a
  // prefix is kept only on the last segment, incomplete; any other kind drops the item.
  switch (kind) {
    case kExtensible:
      complete = 1;
      extensible = last ? 1 : 0;
      break;
    case kComplete: complete = 1; break;
    case kPrefix:
      if (!last) return;
      extensible = 1;
      break;
    default: return;
  }
  // The lexeme spans the segment's own index, not its place in segments_.
  const auto index = static_cast<uint32_t>(segments_[item.end].index);
  const Lexeme lexeme{index, index + 1, extensible, complete};
  auto advance = [&](Item& next) {
    next = item;
    if (sym.binding) {
      for (size_t i = 0; i < next.obligations.size(); ++i) {
        const auto o = next.obligations[i];
        // Unshares the list (once) only when something resolves.
        if (!o.lexeme && o.paths.has_step(item.dot, item.alt)) next.obligations.set_lexeme(i, lexeme);
      }
    }
    next.children.push_back(ArenaChild::of_terminal(lexeme));
    next.children_state |= Item::state_of(lexeme);
    next.dot += 1;
    next.end += 1;
  };
  // An item ending on an incomplete token is not processed now; it goes to the frontier for the
  // end phase.
  if (!complete) {
    Item next;
    advance(next);
    tables_.frontier.push_back(std::move(next));
    return;
  }
  // As enqueue_process, with the item built in its task only when it is
  // new. A token adds nothing to the typing state that the key does not
  // fix: its position and flags follow from the key.
  if (!admit(parser::ItemKey{{item.nt, item.alt, item.dot + 1u, item.start, item.end + 1u, item.ctx}}, item.sig))
    return;
  advance(tables_.tasks.push_process());
}

// Dispatches on the symbol after the dot: at the end, finish, queuing a completion only when a
// node id comes back; a terminal scans; a nonterminal predicts. Errors are placed at the input's
// end.
std::optional<PrefixError> TypedParser::process(const Item& item) {
  const AltInfo* a = compiled_->alternative(item.nt, item.alt);
  if (!a) return PrefixError{"missing production", input_.size()};
  if (item.dot == a->size) {
    auto finished = finish(item);
    if (!finished) return finished.error();
    if (finished.value())
      tables_.tasks.push_complete(item.nt, item.start, item.end, static_cast<uint32_t>(*finished.value()),
                                  item.start_ctx);
    return std::nullopt;
  }
  const grammar::Symbol& sym = a->rhs[item.dot];
  const SymInfo* info = &a->syms[item.dot];
  if (info->terminal) {
    scan(item, sym, *info);
    return std::nullopt;
  }
  if (!info->nt_index) return PrefixError{"missing nonterminal: " + sym.name, input_.size()};
  predict(item, *info->nt_index, sym);
  return std::nullopt;
}

// The parse fails once the segment count reaches the smaller bound, so the message names bound -
// 1: with a bound of 1000, 999 segments pass.
std::optional<PrefixError> TypedParser::too_many_segments() const {
  const size_t bound = std::min(limits_.max_segments, parser::kMaxSegments);
  if (segments_.size() < bound) return std::nullopt;
  return PrefixError{"parse too large: more than " + std::to_string(bound - 1) + " segments", input_.size()};
}

PrefixError TypedParser::limit_failure(Limit passed) const {
  std::string bound;
  switch (passed) {
    case Limit::Bytes: bound = std::to_string(limits_.max_bytes) + " bytes"; break;
    case Limit::Nodes: bound = std::to_string(limits_.max_nodes) + " nodes"; break;
    case Limit::Steps: bound = std::to_string(limits_.max_steps) + " steps"; break;
    case Limit::None:  // not asked for: over_limits passes a bound
    case Limit::Contexts: bound = std::to_string(UINT32_MAX) + " contexts"; break;
  }
  return PrefixError{"parse too large: more than " + bound, input_.size()};
}

// Moves the frontier into a fresh queue and finishes its items, resuming waiters on each new node;
// resumed items go back on the queue.
std::optional<PrefixError> TypedParser::end_phase() {
  parser::EndPhaseTables& pools = tables_.end;
  pools.clear();
  std::deque<Item>& queue = pools.queue;
  queue.assign(std::make_move_iterator(tables_.frontier.begin()), std::make_move_iterator(tables_.frontier.end()));
  tables_.frontier.clear();
  // Under typing rules, the readings of one key are finished in turn until
  // one makes a node: a partial reading only shows that the input can go
  // on, and one per key shows it as well as all of them would.
  parser::KeySet<6>& finished_items = pools.finished_items;
  parser::ItemVariants& finished_states = pools.finished_states;
  parser::KeySet<6>& made_node = pools.made_node;
  parser::KeySet<4>& nodes = pools.nodes;
  while (!queue.empty()) {
    charge();
    if (auto err = over_limits()) return err;
    Item item = std::move(queue.front());
    queue.pop_front();
    const bool fresh = finished_items.insert(item.key()).second;
    // Typed, a key is skipped once one of its readings made a node, or when its state is a repeat
    // or past the variant bound; untyped, only a repeated key is skipped.
    if (typed_ ? made_node.contains(item.key()) || !finished_states.admit(item.key(), item.sig, fresh) : !fresh)
      continue;
    auto finished = finish(item);
    if (!finished) return finished.error();
    if (!finished.value()) continue;
    if (typed_) made_node.insert(item.key());
    const size_t id = *finished.value();
    const arena::ArenaNode* node = arena_.node(id);
    const size_t nt = node->nt, start = node->start, end = node->end;
    // Nodes are deduplicated by nonterminal, span and evidence, so a node already registered does
    // not wake its waiters again.
    if (!nodes.insert(Key<4>{{nt, start, end, node->evidence}}).second) continue;
    register_completion(nt, start, end, id, item.start_ctx);
    const parser::Waiters& waiters = tables_.waiters;
    for (uint32_t w = waiters.first(nt, start); w != parser::Waiters::npos; w = waiters.next(w)) {
      // A nonzero charge stops the walk and ends the phase with over_limits' answer.
      if (charge()) return over_limits();
      if (waiters.at(w).child_ctx != item.start_ctx) continue;
      auto resumed = resume(waiters.at(w), id);
      // A waiter whose resume fails is passed over without ending the phase.
      if (resumed) queue.push_back(std::move(resumed).value());
    }
  }
  return std::nullopt;
}

ParseResult<FusionAST> TypedParser::parse(std::string_view text, ContextId ctx) {
  auto roots = run(text, ctx);
  if (!roots) return roots.error();
  return FusionAST(compiled_->grammar(), forest_arena(), segments_, std::move(roots).value(), input_);
}

std::optional<PrefixError> TypedParser::check(std::string_view text, ContextId ctx, std::vector<size_t>* out) {
  auto roots = run(text, ctx);
  if (!roots) return roots.error();
  if (out) *out = std::move(roots).value();
  // The snapshot `parse` takes for its forest (it shares the pools, so it
  // costs nothing, and writes its trace line); no forest is built on it.
  (void)forest_arena();
  return std::nullopt;
}

// Resets every per-parse table before the size checks, so a failed start leaves nothing of the
// previous parse; the start symbol's alternatives are then seeded at position 0.
ParseResult<size_t> TypedParser::start_parse(std::vector<grammar::Segment> segs, ContextId ctx) {
  boundary_.reset();
  segments_ = std::move(segs);
  runtime_.segments = segments_;
  const size_t nseg = segments_.size();

  arena_.clear();
  tables_.clear();
  steps_ = 0;
  // After segments_ is set, since the caches size themselves from it.
  refresh_evidence_caches();
  verdicts_.clear();
  classified_.clear();
  if (auto err = too_many_segments()) return *err;
  if (const auto& why = compiled_->too_large()) return PrefixError{*why, input_.size()};
  // Makes tables for ends 0 through nseg, the range every item end falls in.
  tables_.set_positions(nseg);

  const std::optional<size_t> start_index = compiled_->start();
  if (!start_index) return PrefixError{"missing start symbol", input_.size()};
  const size_t s = *start_index;
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t j = 0; j < compiled_->alternative_count(s); ++j) pairs.emplace_back(s, j);
  seed(pairs, 0, ctx);
  return s;
}

std::optional<PrefixError> TypedParser::drain_tasks() {
  while (!tables_.tasks.empty()) {
    charge();
    if (auto err = over_limits()) return err;
    Task& front = tables_.tasks.front();
    if (front.kind == Task::Kind::Process) {
      // The item is moved out before pop_front, which would destroy it.
      Item item = std::move(front.item);
      tables_.tasks.pop_front();
      if (auto err = process(item)) return err;
      continue;
    }
    // Copied out for the same reason before the task is popped.
    const size_t nt = front.item.nt, start = front.item.start, end = front.item.end, node = front.node;
    const uint32_t start_ctx = front.item.start_ctx;
    tables_.tasks.pop_front();
    register_completion(nt, start, end, node, start_ctx);
    // Completion adds no waiter, so the list is stable while we walk it.
    const parser::Waiters& waiters = tables_.waiters;
    for (uint32_t w = waiters.first(nt, start); w != parser::Waiters::npos; w = waiters.next(w)) {
      if (charge()) return over_limits();
      if (waiters.at(w).child_ctx != start_ctx) continue;
      resume_queued(waiters.at(w).item, node);
    }
  }
  return std::nullopt;
}

// A completion can reach one node more than once; sorting and removing repeats gives each root
// once, in id order.
std::vector<size_t> TypedParser::roots_of(const parser::Completions::Entry& found) const {
  std::vector<size_t> roots;
  tables_.completed.for_each_node(found, [&](size_t id) { roots.push_back(id); });
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  return roots;
}

// Tokenizes, seeds, drains the task queue, runs the end phase, then checks the limits once more
// before looking for the start symbol over the whole input.
ParseResult<std::vector<size_t>> TypedParser::run(std::string_view text, ContextId ctx) {
  boundary_.reset();
  input_.assign(text);
  const grammar::SPG& g = compiled_->grammar();
  if (!g.tokenizer) return PrefixError{"tokenizer not initialized", input_.size()};
  auto tokens = g.tokenizer->tokenize(input_);
  if (!tokens) return PrefixError{tokens.error(), input_.size()};
  auto started = start_parse(std::move(tokens).value(), ctx);
  if (!started) return started.error();
  const size_t s = started.value();
  const size_t nseg = segments_.size();

  if (auto err = drain_tasks()) return *err;
  if (auto err = end_phase()) return *err;
  if (auto err = over_limits()) return *err;

  // Keyed by nonterminal, start, end and start context: the start symbol over segments 0 to nseg,
  // begun under the caller's context.
  const parser::Completions::Entry* found = tables_.completed.find(Key<4>{{s, 0, nseg, ctx}});
  if (!found) return PrefixError{"no parse found", input_.size()};
  std::vector<size_t> roots = roots_of(*found);

  using debug::DebugLevel;
  // The trace is written only when the fusion_memory channel is at trace level.
  if (debug::is_debug_enabled(DebugLevel::TRACE, "fusion_memory"))
    debug::write_trace("fusion_memory", "typed_parser_materialize roots=" + std::to_string(roots.size()) +
                                            " segments=" + std::to_string(nseg) +
                                            " input_len=" + std::to_string(input_.size()));
  return roots;
}

}  // namespace tavrel::engine::parse
