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
#include "semantics/ledger.h"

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
                                                           const std::vector<size_t>& roots,
                                                           std::string_view text) const {
  auto fits = structure::ast::check_tree_text_size(arena, segments, roots, text_budget);
  if (fits) return std::nullopt;
  return error::PrefixError{fits.take_error(), text.size()};
}

Result<FusionAST> Synthesizer::ast() {
  if (cache) return FusionAST(*cache);
  const size_t id = runtime.contexts->intern(ctx);
  auto parsed = parser.parse(input, id);
  if (parsed) {
    const FusionAST& f = parsed.value();
    if (auto e = over_budget(f.arena, f.segments, f.roots, input)) parsed = std::move(*e);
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

std::optional<error::PrefixError> Synthesizer::over_budget_summed(
    const FusionAST& f, std::optional<structure::ast::TreeTextSums>& sums) const {
  sums.emplace();
  if (!structure::ast::tree_text_sums(f, *sums)) {
    sums.reset();
    return over_budget(f.arena, f.segments, f.roots, input);
  }
  // The same bytes as check_tree_text_size's, so the same verdict.
  if (structure::ast::tree_text_extent(f, *sums, text_budget).kind == structure::ast::TreeTextExtentResult::Kind::Fits)
    return std::nullopt;
  sums.reset();
  return error::PrefixError{structure::ast::tree_text_too_large(text_budget), input.size()};
}

const FusionAST* Synthesizer::parse_cached(const typing::context::Context& context,
                                           std::optional<structure::ast::TreeTextSums>* sums) {
  if (sums) sums->reset();
  ctx = context;
  cache.reset();
  failure_.reset();
  // With tracing on, the lines of ast() twice (each forest copy writes one).
  if (debug::thread_config().level >= debug::DebugLevel::TRACE) {
    (void)ast();
    return cache ? &*cache : nullptr;
  }
  // ast() twice without its copies: a success is cached, and a failure
  // is left to the caller's second parse.
  const size_t id = runtime.contexts->intern(ctx);
  auto parsed = parser.parse(input, id);
  if (parsed) {
    const FusionAST& f = parsed.value();
    auto e = sums ? over_budget_summed(f, *sums) : over_budget(f.arena, f.segments, f.roots, input);
    if (e) parsed = std::move(*e);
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

Result<FusionAST> Synthesizer::feed_with(std::string_view token, const typing::context::Context& context) {
  if (!reparse_changes_nothing()) return feed_with_plain(token, context);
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
  return ast();
}

Result<FusionAST> Synthesizer::feed_with_plain(std::string_view token, const typing::context::Context& context) {
  ctx = context;
  cache.reset();
  (void)ast();
  if (tracing()) debug::write_trace("synth", "feed: input='" + input + "' token='" + std::string(token) + "'");
  input.append(token);
  cache.reset();
  (void)ast();
  return ast();
}

parse::TypedParser& Synthesizer::begin_trial(std::string_view token, std::string& text) {
  if (tracing()) debug::write_trace("synth", "try: input='" + input + "' token='" + std::string(token) + "'");
  text = input;
  text.append(token);
  // A trial runs on a parser of its own, as on a fork of `parser`: the
  // fork's snapshot of the arena (which shares the pools, and writes its
  // trace line) is all a fork would carry that the trial reads.
  (void)parser.arena.snapshot(__FILE__, __LINE__);
  if (!trial_) trial_.emplace(parser.compiled(), parser.runtime);
  // A fork would carry the parser's current bounds.
  trial_->limits = parser.limits;
  return *trial_;
}

void Synthesizer::end_trial() {
  // Nothing of a trial outlives it but its result.
  trial_->arena.clear();
  trial_->tables = parse::parser::Tables{};
}

Result<FusionAST> Synthesizer::try_feed(std::string_view token) {
  std::string text;
  parse::TypedParser& trial = begin_trial(token, text);
  const size_t id = runtime.contexts->intern(ctx);
  auto parsed = trial.parse(text, id);
  end_trial();
  if (parsed) {
    const FusionAST& f = parsed.value();
    if (auto e = over_budget(f.arena, f.segments, f.roots, text)) parsed = std::move(*e);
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
  if (debug::thread_config().level >= debug::DebugLevel::TRACE || !parser.grammar().tokenizer)
    return mask_plain(candidates);
  grammar::Tokenizer tokenizer = *parser.grammar().tokenizer;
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
  if (!filter_ || filter_->size() > kFilterTexts) filter_.emplace(parser.grammar());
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
  semantics::runtime::LedgerScope checkpoint(runtime);
  {
    // The chart of the settled segments, shared by the resumed trials.
    std::optional<semantics::runtime::LedgerScope> boundary;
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
        if (!prefix_) prefix_.emplace(parser.compiled(), parser.runtime);
        resumable = prefix_->open(input, std::vector<grammar::Segment>(cut->begin(), cut->begin() + settled), offset,
                                  runtime.contexts->intern(ctx), parser.limits);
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
      const std::optional<bool> ok = prefix_->trial(text, std::move(*cut_tail), text_budget, &text_size);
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
    if (prefix_) prefix_->end_mask();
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

std::vector<bool> Synthesizer::mask_plain(const std::vector<std::string>& candidates) {
  std::vector<bool> out;
  out.reserve(candidates.size());
  // Each trial starts from the stores as they are now, so none of them sees
  // (or pays for) what an earlier candidate interned.
  semantics::runtime::LedgerScope checkpoint(runtime);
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
