// A mask's chart of the settled segments: opening it (again), its trials,
// and keeping it between masks.
#include "engine/synth/prefix_chart.h"

#include <algorithm>
#include <utility>

#include "engine/synth/synthesizer.h"

namespace tavrel::engine::synth {

namespace {

parse::parser::Limits halved(const parse::parser::Limits& given) {
  parse::parser::Limits l = given;
  l.max_bytes /= 2;
  l.max_nodes /= 2;
  l.max_steps /= 2;
  return l;
}

bool same_bounds(const parse::parser::Limits& a, const parse::parser::Limits& b) {
  return a.max_bytes == b.max_bytes && a.max_nodes == b.max_nodes && a.max_steps == b.max_steps &&
         a.max_segments == b.max_segments;
}

}  // namespace

PrefixChart::PrefixChart(std::shared_ptr<const parse::CompiledGrammar> grammar,
                         semantics::runtime::TypingRuntime runtime)
    : parser_(std::move(grammar), std::move(runtime)) {}

bool PrefixChart::leads(std::string_view input, const std::vector<grammar::Segment>& settled, size_t ctx_id,
                        const parse::parser::Limits& limits) const {
  if (!kept_ || settled.size() < kept_->settled || parser_.segments().size() < kept_->settled) return false;
  const Key& k = *kept_;
  const auto& rt = parser_.runtime();
  // Stores only grow between masks; smaller ones would mean the ids the
  // chart holds were given back.
  return k.ctx_id == ctx_id && same_bounds(k.limits, limits) && rt.evidence->size() >= k.evidence &&
         rt.contexts->size() >= k.contexts && rt.transitions->size() >= k.transitions &&
         input.substr(0, k.settled_text.size()) == k.settled_text &&
         std::equal(settled.begin(), settled.begin() + static_cast<std::ptrdiff_t>(k.settled),
                    parser_.segments().begin());
}

PrefixChart::StoreState PrefixChart::store_state() const {
  const auto& rt = parser_.runtime();
  return StoreState{rt.ledger->mark(rt),
                    {rt.evidence->truncations(), rt.contexts->truncations(), rt.transitions->truncations()}};
}

bool PrefixChart::intern_again() {
  const auto& rt = parser_.runtime();
  const semantics::runtime::Ledger::Mark& at = reopen_->from.mark;
  const semantics::runtime::Ledger::Mark before = rt.ledger->mark(rt);
  bool same = true;
  for (size_t i = 0; same && i < reopen_->evidence.size(); ++i)
    same = rt.evidence->intern(reopen_->evidence[i]) == at.evidence + i;
  for (size_t i = 0; same && i < reopen_->contexts.size(); ++i)
    same = rt.contexts->intern(reopen_->contexts[i]) == at.contexts + i;
  for (size_t i = 0; same && i < reopen_->transitions.size(); ++i)
    same = rt.transitions->intern(reopen_->transitions[i]) == at.transitions + i;
  if (!same) {
    rt.ledger->restore(rt, before);
    return false;
  }
  rt.ledger->replay_rule_instances(reopen_->rule_instances);
  rt.ledger->replay_instantiations(reopen_->instantiations);
  return true;
}

bool PrefixChart::open(std::string_view input, std::vector<grammar::Segment> settled, size_t offset, size_t ctx_id,
                       const parse::parser::Limits& given) {
  const parse::parser::Limits limits = halved(given);
  const bool kept_leads = leads(input, settled, ctx_id, limits);
  if (kept_leads && kept_->settled == settled.size()) return open_ = true;
  if (reopen_) {
    const Key& k = reopen_->key;
    // The same chart, over stores as its mask left them.
    if (reopen_->left && k.ctx_id == ctx_id && same_bounds(k.limits, limits) && k.settled == settled.size() &&
        input.substr(0, offset) == k.settled_text && *reopen_->left == store_state() && intern_again()) {
      reopen_->left.reset();
      return open_ = true;
    }
    reopen_.reset();
    parser_.close_prefix();
  }
  const auto& rt = parser_.runtime();
  const StoreState from = store_state();
  const size_t evidence = rt.evidence->size(), contexts = rt.contexts->size(), transitions = rt.transitions->size();
  // Building the chart, or its new segments, interned nothing: it holds no
  // id that the end of the mask gives back. Typed programs draw fresh names,
  // which no store size shows.
  auto clean = [&] {
    return rt.programs->empty() && rt.evidence->size() == evidence && rt.contexts->size() == contexts &&
           rt.transitions->size() == transitions;
  };
  const size_t count = settled.size();
  if (kept_leads) {
    // The input grew (a feed): the kept chart goes on over the segments
    // that have settled since.
    std::vector<grammar::Segment> more(settled.begin() + static_cast<std::ptrdiff_t>(kept_->settled), settled.end());
    if (!parser_.extend_prefix(input, std::move(more)) && clean()) {
      kept_->settled_text = std::string(input.substr(0, offset));
      kept_->settled = count;
      // Its new nodes may hold ids interned since the chart was built.
      kept_->evidence = evidence;
      kept_->contexts = contexts;
      kept_->transitions = transitions;
      sizer_.keep(parser_.arena().node_count());
      return open_ = true;
    }
    parser_.close_prefix();
  }
  kept_.reset();
  parser_.set_limits(limits);
  if (parser_.open_prefix(input, std::move(settled), ctx_id)) return open_ = false;
  sizer_.reset();
  sizer_.keep(parser_.arena().node_count());
  Key key{std::string(input.substr(0, offset)), count, ctx_id, limits, evidence, contexts, transitions};
  if (clean()) {
    kept_ = std::move(key);
  } else {
    // What the opening interned and drew, to do again (see Reopen).
    Reopen r{std::move(key), from, {}, {}, {}, 0, 0, std::nullopt};
    for (size_t id = evidence; id < rt.evidence->size(); ++id) r.evidence.push_back(*rt.evidence->at(id));
    for (size_t id = contexts; id < rt.contexts->size(); ++id) r.contexts.push_back(*rt.contexts->at(id));
    for (size_t id = transitions; id < rt.transitions->size(); ++id) r.transitions.push_back(*rt.transitions->at(id));
    const semantics::runtime::Ledger::Mark now = rt.ledger->mark(rt);
    r.rule_instances = now.rid_drawn - from.mark.rid_drawn;
    r.instantiations = now.inst_drawn - from.mark.inst_drawn;
    reopen_ = std::move(r);
  }
  return open_ = true;
}

std::optional<bool> PrefixChart::trial(std::string_view text, std::vector<grammar::Segment> tail, size_t text_budget,
                                       size_t* text_size, semantics::TextReads* reads) {
  std::optional<bool> answer;
  // Logged during the trial only, however it ends.
  struct Watching {
    parse::TypedParser& parser;
    ~Watching() { parser.set_text_reads(nullptr); }
  } watching{parser_};
  parser_.set_text_reads(reads);
  if (auto err = parser_.check_resumed(text, std::move(tail), &roots_)) {
    if (!is_size_bound(err->message)) answer = false;
  } else {
    // The nodes of the chart are sized once per chart.
    if (auto total = sizer_.total(parser_.arena(), parser_.segments(), roots_, text_budget / 2)) {
      answer = true;
      *text_size = *total;
    }
  }
  parser_.rewind_resumed();
  return answer;
}

void PrefixChart::end_mask() {
  if (open_ && !kept_ && !reopen_) parser_.close_prefix();
  open_ = false;
}

void PrefixChart::stores_restored() {
  if (reopen_ && !reopen_->left) reopen_->left = store_state();
}

}  // namespace tavrel::engine::synth
