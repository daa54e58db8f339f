// Synthesizer requests: each one (re)parses the whole input, except the
// trials of a mask, which share the chart of the input's settled segments;
// the last successful forest is cached until the input or the context
// changes.
#include "engine/synth/synthesizer.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/debug.h"
#include "engine/synth/scan_filter.h"
#include "engine/synth/settled_segments.h"
#include "semantics/checkpoint.h"

namespace tavrel::engine::synth {

using structure::ast::FusionAST;

namespace {

bool tracing() { return debug::is_debug_enabled(debug::DebugLevel::TRACE, "synth"); }

// The "new" line comes before the runtime is built (building it may parse).
grammar::SPG traced_new(grammar::SPG g, const std::string& input) {
  if (tracing()) debug::write_trace("synth", "new: input='" + input + "'");
  return g;
}

// What a parse under an untyped grammar reads of a tail segment's text:
// the kind each terminal gives it, and which other segment texts equal it
// (through the text evidence of leaves, which nodes are merged on). Tails
// of one shape therefore parse alike, node for node and step for step;
// only the tree text's size differs. Texts that equal a settled segment's
// are written out; the others are named by their first equal in the tail.
// False when a text holds a space (span texts join segments with one, so
// equal joins would no longer mean equal segments) or is too hard to
// classify.
bool tail_shape(const std::vector<grammar::Segment>& tail, ScanFilter& filter,
                const std::unordered_set<std::string_view>& settled_texts, std::string& out) {
  out.clear();
  for (size_t i = 0; i < tail.size(); ++i) {
    const std::string& text = tail[i].text;
    if (text.find(' ') != std::string::npos) return false;
    const std::string* kinds = filter.kinds(text);
    if (!kinds) return false;
    out += *kinds;
    if (settled_texts.count(text)) {
      out += 'T';
      out += std::to_string(text.size());
      out += ':';
      out += text;
      continue;
    }
    size_t j = 0;
    while (j < i && tail[j].text != text) ++j;
    out += 'E';
    out += std::to_string(j);
    out += ';';
  }
  return true;
}

}  // namespace

bool is_size_bound(std::string_view failure) {
  return failure.find(" too large: more than ") != std::string_view::npos;
}

Synthesizer::Synthesizer(grammar::SPG g, std::string text)
    : grammar(traced_new(std::move(g), text)),
      runtime(semantics::runtime::TypingRuntime(grammar)),
      parser(grammar, runtime),
      input(std::move(text)) {}

std::optional<error::PrefixError> Synthesizer::over_budget(const parse::arena::ParseArena& arena,
                                                           const std::vector<grammar::Segment>& segments,
                                                           const std::vector<size_t>& roots, std::string_view text,
                                                           std::optional<structure::ast::TextExtent>* extent) const {
  auto sized = structure::ast::size_tree_text(arena, segments, roots, text_budget);
  if (!sized) return error::PrefixError{structure::ast::tree_text_too_large(text_budget), text.size()};
  if (extent) *extent = sized;
  return std::nullopt;
}

Result<FusionAST> Synthesizer::ast(std::optional<structure::ast::TextExtent>* text) {
  if (cache) return FusionAST(*cache);
  const size_t id = runtime.contexts->intern(ctx);
  auto parsed = parser.parse(input, id);
  if (parsed) {
    const FusionAST& f = parsed.value();
    if (auto e = over_budget(f.arena, f.segments, f.roots, input, text)) parsed = std::move(*e);
  }
  if (!parsed) {
    const std::string shown = parsed.error().to_string();
    if (tracing()) debug::write_trace("synth", "ast: input='" + input + "' parse failed: " + shown);
    return Err{"Parse error: " + shown};
  }
  if (tracing()) debug::write_trace("synth", "ast: input='" + input + "' parsed successfully");
  cache.emplace(parsed.value());
  return std::move(parsed).value();
}

Result<FusionAST> Synthesizer::parse_with(const typing::context::Context& context) {
  if (const FusionAST* f = parse_cached(context)) return FusionAST(*f);
  return failure_after_cached();
}

Result<FusionAST> Synthesizer::failure_after_cached() {
  // The parse repeated would give the same failure and leave every store
  // as it is.
  std::optional<Failure> last = std::exchange(failure_, std::nullopt);
  if (last && !cache && reparse_changes_nothing() && last->input == input && runtime.contexts->find(ctx) == last->ctx)
    return Err{std::move(last->text)};
  return ast();
}

const FusionAST* Synthesizer::parse_cached(const typing::context::Context& context,
                                           std::optional<structure::ast::TextExtent>* text) {
  if (text) text->reset();
  ctx = context;
  cache.reset();
  failure_.reset();
  // With tracing on, the lines of ast() twice (each forest copy writes one).
  if (debug::thread_config().level >= debug::DebugLevel::TRACE) {
    (void)ast(text);
    return cache ? &*cache : nullptr;
  }
  // ast() twice without its copies: a success is cached, and a failure
  // is left to the caller's second parse.
  const size_t id = runtime.contexts->intern(ctx);
  auto parsed = parser.parse(input, id);
  if (parsed) {
    const FusionAST& f = parsed.value();
    if (auto e = over_budget(f.arena, f.segments, f.roots, input, text)) parsed = std::move(*e);
  }
  if (!parsed) {
    failure_ = Failure{"Parse error: " + parsed.error().to_string(), input, id};
    return nullptr;
  }
  cache.emplace(std::move(parsed).value());
  return &*cache;
}

bool Synthesizer::reparse_changes_nothing() const {
  // Without typing programs nothing draws a fresh name, and the evidence of
  // a parse is a function of the input alone, already interned by the
  // parse that made the cache. With tracing on, the parses show.
  return runtime.programs->empty() && debug::thread_config().level < debug::DebugLevel::TRACE;
}

Result<FusionAST> Synthesizer::feed_with(std::string_view token, const typing::context::Context& context,
                                         std::optional<structure::ast::TextExtent>* text) {
  if (!reparse_changes_nothing()) return feed_with_plain(token, context, text);
  // The first parse would reproduce the cached forest, so it is left out.
  if (!cache || !(ctx == context)) {
    ctx = context;
    cache.reset();
    (void)ast();
  }
  input.append(token);
  cache.reset();
  // A failed parse repeated gives the same failure, and a success the same
  // forest as the cache.
  return ast(text);
}

Result<FusionAST> Synthesizer::feed_with_plain(std::string_view token, const typing::context::Context& context,
                                               std::optional<structure::ast::TextExtent>* text) {
  ctx = context;
  cache.reset();
  (void)ast();
  if (tracing()) debug::write_trace("synth", "feed: input='" + input + "' token='" + std::string(token) + "'");
  input.append(token);
  cache.reset();
  // The forest returned is the one the first of these sized, cached by a
  // success; after a failure the second parses (and sizes) again.
  (void)ast(text);
  return ast(text);
}

parse::TypedParser& Synthesizer::begin_trial(std::string_view token, std::string& text) {
  if (tracing()) debug::write_trace("synth", "try: input='" + input + "' token='" + std::string(token) + "'");
  text = input;
  text.append(token);
  // The trace line a fork's arena snapshot writes.
  constexpr uint32_t kForkLine = __LINE__;
  if (debug::is_debug_enabled(debug::DebugLevel::TRACE, "fusion_memory"))
    debug::write_trace("fusion_memory",
                       std::string("parse_arena_snapshot file=") + __FILE__ + " line=" + std::to_string(kForkLine));
  if (!trial_) trial_.emplace(parser.grammar, parser.runtime);
  // A fork would carry the parser's current bounds.
  trial_->limits = parser.limits;
  return *trial_;
}

void Synthesizer::end_trial() {
  // Nothing of a trial outlives it but its result.
  trial_->arena.clear();
  trial_->tables = parse::parser::Tables{};
}

Result<FusionAST> Synthesizer::try_feed(std::string_view token, std::optional<structure::ast::TextExtent>* extent) {
  std::string text;
  parse::TypedParser& trial = begin_trial(token, text);
  const size_t id = runtime.contexts->intern(ctx);
  auto parsed = trial.parse(text, id);
  end_trial();
  if (parsed) {
    const FusionAST& f = parsed.value();
    if (auto e = over_budget(f.arena, f.segments, f.roots, text, extent)) parsed = std::move(*e);
  }
  if (!parsed) return Err{"try_feed failed: " + parsed.error().to_string()};
  return std::move(parsed).value();
}

bool Synthesizer::try_feed_ok(std::string_view token) {
  std::string text;
  parse::TypedParser& trial = begin_trial(token, text);
  const size_t id = runtime.contexts->intern(ctx);
  std::vector<size_t> roots;
  const bool ok = !trial.check(text, id, &roots) && !over_budget(trial.arena, trial.segments, roots, text);
  end_trial();
  return ok;
}

std::vector<bool> Synthesizer::mask(const std::vector<std::string>& candidates) {
  // With tracing on, every trial's lines are written.
  if (debug::thread_config().level >= debug::DebugLevel::TRACE || !parser.grammar.tokenizer)
    return mask_plain(candidates);
  grammar::Tokenizer tokenizer = *parser.grammar.tokenizer;
  tokenizer.build();
  auto cut = tokenizer.tokenize(input);
  if (!cut) return mask_plain(candidates);
  // A trial's answer depends on the texts of its segments alone (and on the
  // stores, which every trial finds as they are now). The settled segments
  // are the same for every candidate, so candidates whose tail (the rest of
  // the input and the candidate) cuts into the same texts share an answer,
  // and a tail with a segment that no terminal scans has no parse.
  const size_t settled = settled_segment_count(tokenizer, input, *cut);
  const size_t offset = settled ? (*cut)[settled - 1].end : 0;
  const std::string_view rest = std::string_view(input).substr(offset);
  std::unordered_map<std::string, bool> answers;
  // What the terminals make of a text depends on the grammar alone, so it
  // is remembered across masks, up to a bound.
  if (!filter_ || filter_->size() > kFilterTexts) filter_.emplace(parser.grammar);
  ScanFilter& filter = *filter_;
  // Before a tail of one segment or more, no settled segment is the last.
  bool settled_scannable = true;
  for (size_t i = 0; settled_scannable && i < settled; ++i) settled_scannable = filter.scannable((*cut)[i].text, false);
  std::vector<bool> out(candidates.size(), false);
  // Candidates left for a whole trial each, after the shared ones: by index,
  // with their key (none when the tail did not cut).
  std::vector<std::pair<size_t, std::optional<std::string>>> plain;
  // Untyped, resumed trials of tails of one shape share their answer: a
  // rejection outright, an acceptance when the tree text stays within the
  // margin however long the texts (see below).
  struct Shaped {
    bool ok = false;
    size_t text_size = 0;
  };
  std::unordered_map<std::string, Shaped> shaped;
  std::unordered_set<std::string_view> settled_texts;
  bool shapes = mask_shares_trials && runtime.programs->empty();
  for (size_t i = 0; shapes && i < settled; ++i) {
    shapes = (*cut)[i].text.find(' ') == std::string::npos;
    settled_texts.insert((*cut)[i].text);
  }
  semantics::runtime::StoreCheckpoint checkpoint(runtime);
  {
    // The chart of the settled segments, shared by the resumed trials.
    std::optional<semantics::runtime::StoreCheckpoint> boundary;
    bool resumable = settled > 0 && settled_scannable;
    std::string tail, key, text, shape;
    for (size_t n = 0; n < candidates.size(); ++n) {
      const std::string& c = candidates[n];
      tail.assign(rest);
      tail.append(c);
      auto cut_tail = tokenizer.tokenize(tail);
      if (!cut_tail) {
        plain.emplace_back(n, std::nullopt);
        continue;
      }
      key.clear();
      for (const grammar::Segment& seg : *cut_tail) {
        key += std::to_string(seg.text.size());
        key += ':';
        key += seg.text;
      }
      if (mask_shares_trials) {
        if (auto known = answers.find(key); known != answers.end()) {
          out[n] = known->second;
          continue;
        }
        bool viable = cut_tail->empty() || settled_scannable;
        for (size_t i = 0; viable && i < cut_tail->size(); ++i)
          viable = filter.scannable((*cut_tail)[i].text, i + 1 == cut_tail->size());
        if (!viable) {
          answers.emplace(key, false);
          continue;
        }
      }
      if (resumable && !cut_tail->empty() && !boundary) {
        resumable = open_boundary(std::vector<grammar::Segment>(cut->begin(), cut->begin() + settled), offset);
        if (resumable) boundary.emplace(runtime);
      }
      if (!resumable || cut_tail->empty()) {
        plain.emplace_back(n, key);
        continue;
      }
      const bool has_shape = shapes && tail_shape(*cut_tail, filter, settled_texts, shape);
      if (has_shape) {
        if (auto known = shaped.find(shape); known != shaped.end()) {
          // Every line of the tree text (at least a byte each) grows by at
          // most the tail's text and an evidence id's 20 digits.
          size_t bytes = 0;
          for (const grammar::Segment& seg : *cut_tail) bytes += seg.text.size();
          if (!known->second.ok || known->second.text_size <= text_budget / 2 / (bytes + 21)) {
            answers.emplace(key, known->second.ok);
            out[n] = known->second.ok;
            continue;
          }
        }
      }
      for (grammar::Segment& seg : *cut_tail) {
        seg.start += offset;
        seg.end += offset;
        seg.index += settled;
      }
      text.assign(input);
      text.append(c);
      size_t text_size = 0;
      const std::optional<bool> ok = resumed_trial(text, std::move(*cut_tail), &text_size);
      boundary->restore();
      if (!ok) {
        plain.emplace_back(n, key);
        continue;
      }
      answers.emplace(key, *ok);
      if (has_shape) shaped.try_emplace(shape, Shaped{*ok, text_size});
      out[n] = *ok;
    }
    // A chart that holds ids of this mask's stores is not kept past it.
    if (resume_ && !kept_) resume_->close_prefix();
  }
  // The whole trials start from the stores as the mask found them.
  checkpoint.restore();
  for (const auto& [n, key] : plain) {
    if (key && mask_shares_trials) {
      if (auto known = answers.find(*key); known != answers.end()) {
        out[n] = known->second;
        continue;
      }
    }
    const bool ok = try_feed_ok(candidates[n]);
    checkpoint.restore();
    if (key) answers.emplace(*key, ok);
    out[n] = ok;
  }
  return out;
}

bool Synthesizer::kept_boundary_leads(const std::vector<grammar::Segment>& settled, size_t ctx_id,
                                      const parse::parser::Limits& limits) const {
  if (!kept_ || !resume_ || settled.size() < kept_->settled || resume_->segments.size() < kept_->settled) return false;
  const KeptBoundary& k = *kept_;
  // Stores only grow between masks; smaller ones would mean the ids the
  // chart holds were given back.
  return k.ctx_id == ctx_id && k.limits.max_bytes == limits.max_bytes && k.limits.max_nodes == limits.max_nodes &&
         k.limits.max_steps == limits.max_steps && runtime.evidence->size() >= k.evidence &&
         runtime.contexts->size() >= k.contexts && runtime.transitions->size() >= k.transitions &&
         std::string_view(input).substr(0, k.settled_text.size()) == k.settled_text &&
         std::equal(settled.begin(), settled.begin() + static_cast<std::ptrdiff_t>(k.settled),
                    resume_->segments.begin());
}

bool Synthesizer::open_boundary(std::vector<grammar::Segment> settled, size_t offset) {
  if (!resume_) resume_.emplace(parser.grammar, parser.runtime);
  const parse::parser::Limits limits = resumed_limits(parser.limits);
  const size_t id = runtime.contexts->intern(ctx);
  const bool leads = kept_boundary_leads(settled, id, limits);
  if (leads && kept_->settled == settled.size()) return true;
  const size_t evidence = runtime.evidence->size(), contexts = runtime.contexts->size(),
               transitions = runtime.transitions->size();
  // Building the chart, or its new segments, interned nothing: it holds no
  // id that the end of the mask gives back. Typed programs draw fresh names,
  // which no store size shows.
  auto clean = [&] {
    return runtime.programs->empty() && runtime.evidence->size() == evidence && runtime.contexts->size() == contexts &&
           runtime.transitions->size() == transitions;
  };
  const size_t count = settled.size();
  if (leads) {
    // The input grew (a feed): the kept chart goes on over the segments
    // that have settled since.
    std::vector<grammar::Segment> more(settled.begin() + static_cast<std::ptrdiff_t>(kept_->settled), settled.end());
    if (!resume_->extend_prefix(input, std::move(more)) && clean()) {
      kept_->settled_text = input.substr(0, offset);
      kept_->settled = count;
      // Its new nodes may hold ids interned since the chart was built.
      kept_->evidence = evidence;
      kept_->contexts = contexts;
      kept_->transitions = transitions;
      sizer_.keep(resume_->arena.node_count());
      return true;
    }
    resume_->close_prefix();
  }
  kept_.reset();
  resume_->limits = limits;
  if (resume_->open_prefix(input, std::move(settled), id)) return false;
  sizer_.reset();
  sizer_.keep(resume_->arena.node_count());
  if (clean()) kept_ = KeptBoundary{input.substr(0, offset), count, id, limits, evidence, contexts, transitions};
  return true;
}

parse::parser::Limits Synthesizer::resumed_limits(const parse::parser::Limits& given) {
  // Steps and bytes are counted in another order than a whole parse would
  // count them, so a resumed trial stays well inside the bounds, or leaves
  // the candidate to a whole trial.
  parse::parser::Limits l = given;
  l.max_bytes /= 2;
  l.max_nodes /= 2;
  l.max_steps /= 2;
  return l;
}

std::optional<bool> Synthesizer::resumed_trial(std::string_view text, std::vector<grammar::Segment> tail,
                                               size_t* text_size) {
  parse::TypedParser& p = *resume_;
  std::optional<bool> answer;
  if (auto err = p.check_resumed(text, std::move(tail), &roots_)) {
    if (!is_size_bound(err->message)) answer = false;
  } else {
    // Ids may differ from a whole parse's, and with them a few bytes of
    // the tree text: a margin here too. The nodes of the shared chart are
    // sized once per mask.
    if (auto total = sizer_.total(p.arena, p.segments, roots_, text_budget / 2)) {
      answer = true;
      *text_size = *total;
    }
  }
  p.rewind_resumed();
  return answer;
}

std::vector<bool> Synthesizer::mask_plain(const std::vector<std::string>& candidates) {
  std::vector<bool> out;
  out.reserve(candidates.size());
  // Each trial starts from the stores as they are now, so none of them sees
  // (or pays for) what an earlier candidate interned.
  semantics::runtime::StoreCheckpoint checkpoint(runtime);
  for (const std::string& c : candidates) {
    out.push_back(try_feed_ok(c));
    checkpoint.restore();
  }
  return out;
}

void Synthesizer::set_input(std::string_view text) {
  input.assign(text);
  cache.reset();
  (void)ast();
}

}  // namespace tavrel::engine::synth
