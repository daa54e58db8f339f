// The resumable parse: the chart of a settled start built once, then
// completed for one text after another.
//
// Items, nodes and completions that end at or before the boundary depend on
// the segments before it alone (nothing is the last segment there), so the
// chart up to it is the same for every text. What a text adds ends past the
// boundary: its item keys and completion spans, its classifications (of
// segments past it) and its predictions and waiters (at positions past
// it). It reads the waiters and nodes from before the boundary, nothing
// else of those tables, so it runs on fresh completion tables and only the
// arena, the item keys and the waiters need cutting back.
#include <utility>

#include "engine/parse/parser.h"

namespace tavrel::engine::parse {

using error::PrefixError;
using parser::Item;
using parser::Key;

namespace {

// The tables left at the boundary count against the byte bound as well: it
// is lowered by them for one call.
struct BoundaryLimits {
  TypedParser& owner;
  parser::Limits given;
  BoundaryLimits(TypedParser& p, size_t table_bytes) : owner(p), given(p.limits()) {
    parser::Limits lowered = given;
    lowered.max_bytes = given.max_bytes > table_bytes ? given.max_bytes - table_bytes : 0;
    p.set_limits(lowered);
  }
  BoundaryLimits(const BoundaryLimits&) = delete;
  BoundaryLimits& operator=(const BoundaryLimits&) = delete;
  ~BoundaryLimits() { owner.set_limits(given); }
};

}  // namespace

void TypedParser::enter_past_boundary(std::string_view text, std::vector<grammar::Segment> tail) {
  const size_t settled = boundary_->settled;
  input_.assign(text);
  segments_.resize(settled);
  runtime_.segments.resize(settled);
  for (grammar::Segment& seg : tail) {
    runtime_.segments.push_back(seg);
    segments_.push_back(std::move(seg));
  }
  tables_.tasks.clear();
  tables_.completed.clear();
  tables_.completed.set_positions(segments_.size());
  tables_.frontier.clear();
  classified_.clear();
  leaf_evidence_.clear();
  con_evidence_.clear();
  shapes_.clear();
  // Every text starts from the stores as the boundary left them: what a
  // run over them led to in one text holds in the next while its ids name
  // the same values (see VerdictCache).
  if (trials_share_verdicts_) verdicts_.begin_trial(semantics::verdict::VerdictCache::sizes_of(runtime_));
  else verdicts_.clear();
  steps_ = boundary_->steps;
}

std::optional<PrefixError> TypedParser::scan_pending(const std::vector<Item>& pending) {
  for (const Item& item : pending) {
    const AltInfo* a = compiled_->alternative(item.nt, item.alt);
    if (!a || item.dot >= a->size) return PrefixError{"missing production", input_.size()};
    scan(item, a->rhs[item.dot], a->syms[item.dot]);
  }
  return std::nullopt;
}

void TypedParser::mark_boundary(Boundary& b) {
  b.pending = std::move(tables_.frontier);
  tables_.frontier.clear();
  b.arena = arena_.mark();
  b.waiters = tables_.waiters.mark();
  b.steps = steps_;
  b.seen = tables_.seen.mark();
  b.variants = tables_.variants.mark();
}

std::optional<PrefixError> TypedParser::open_prefix(std::string_view text, std::vector<grammar::Segment> settled,
                                                    parser::ContextId ctx) {
  input_.assign(text);
  auto started = start_parse(std::move(settled), ctx);
  if (!started) return started.error();
  const size_t start_nt = started.value();
  const size_t nseg = segments_.size();
  open_end_ = true;
  auto err = drain_tasks();
  open_end_ = false;
  if (err) return err;

  Boundary b;
  b.settled = nseg;
  b.start_nt = start_nt;
  b.ctx = ctx;
  mark_boundary(b);
  b.table_bytes = tables_.completed.bytes() + tables_.tasks.bytes();
  boundary_ = std::move(b);
  return std::nullopt;
}

std::optional<PrefixError> TypedParser::extend_prefix(std::string_view text, std::vector<grammar::Segment> more) {
  if (!boundary_ || more.empty()) return PrefixError{"no open prefix to extend", text.size()};
  Boundary& b = *boundary_;
  // What the new segments add ends past the boundary, as a text's would, so
  // the same fresh tables serve.
  enter_past_boundary(text, std::move(more));
  const BoundaryLimits bound(*this, b.table_bytes);

  std::vector<Item> pending = std::move(b.pending);
  b.pending.clear();
  open_end_ = true;
  std::optional<PrefixError> err = too_many_segments();
  if (!err) err = scan_pending(pending);
  if (!err) err = drain_tasks();
  open_end_ = false;
  if (err) {
    // Half a chart is no boundary.
    boundary_.reset();
    return err;
  }
  b.settled = segments_.size();
  mark_boundary(b);
  b.table_bytes += tables_.completed.bytes() + tables_.tasks.bytes();
  return std::nullopt;
}

std::optional<PrefixError> TypedParser::check_resumed(std::string_view text, std::vector<grammar::Segment> tail,
                                                      std::vector<size_t>* out) {
  if (!boundary_ || tail.empty()) return PrefixError{"no open prefix to resume", text.size()};
  const Boundary& b = *boundary_;
  // The settled segments stay in place; only the tail is replaced.
  enter_past_boundary(text, std::move(tail));
  const size_t nseg = segments_.size();
  const BoundaryLimits bound(*this, b.table_bytes);

  if (auto err = too_many_segments()) return err;
  if (auto err = scan_pending(b.pending)) return err;
  if (auto err = drain_tasks()) return err;
  if (auto err = end_phase()) return err;
  if (auto err = over_limits()) return err;

  const parser::Completions::Entry* found = tables_.completed.find(Key<4>{{b.start_nt, 0, nseg, b.ctx}});
  if (!found) return PrefixError{"no parse found", input_.size()};
  if (out) *out = roots_of(*found);
  return std::nullopt;
}

void TypedParser::rewind_resumed() {
  if (!boundary_) return;
  Boundary& b = *boundary_;
  arena_.rewind(b.arena);
  // Every key a text adds ends past the boundary, at most at its end.
  tables_.seen.rewind(b.seen, b.settled + 1, segments_.size());
  tables_.variants.rewind(b.variants);
  tables_.waiters.rewind(b.waiters);
  tables_.tasks.clear();
  tables_.frontier.clear();
  steps_ = b.steps;
}

void TypedParser::close_prefix() {
  boundary_.reset();
  arena_.clear();
  tables_.clear();
  classified_ = {};
  leaf_evidence_.clear();
  con_evidence_.clear();
  verdicts_.clear();
}

}  // namespace tavrel::engine::parse
