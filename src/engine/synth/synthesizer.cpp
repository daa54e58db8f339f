// Synthesizer requests: each one (re)parses the whole input, except the
// trials of a mask, which share the chart of the input's settled segments;
// the last successful forest is cached until the input or the context
// changes.
#include "engine/synth/synthesizer.h"

#include <algorithm>
#include <utility>

#include "engine/debug.h"

namespace tavrel::engine::synth {

using structure::ast::FusionAST;

namespace {

bool tracing() { return debug::is_debug_enabled(debug::DebugLevel::TRACE, "synth"); }

// The "new" line comes before the runtime is built (building it may parse).
grammar::SPG traced_new(grammar::SPG g, const std::string& input) {
  if (tracing()) debug::write_trace("synth", "new: input='" + input + "'");
  return g;
}

}  // namespace

bool is_size_bound(std::string_view failure) {
  return failure.find(" too large: more than ") != std::string_view::npos;
}

Synthesizer::Synthesizer(grammar::SPG g, std::string text)
    : grammar_(traced_new(std::move(g), text)),
      runtime_(semantics::runtime::TypingRuntime(grammar_)),
      parser_(grammar_, runtime_),
      input_(std::move(text)) {}

std::optional<error::PrefixError> Synthesizer::over_budget(const parse::arena::ParseArena& arena,
                                                           const std::vector<grammar::Segment>& segments,
                                                           const std::vector<size_t>& roots, std::string_view text,
                                                           std::optional<structure::ast::TextExtent>* extent) const {
  auto sized = structure::ast::size_tree_text(arena, segments, roots, text_budget_);
  if (!sized) return error::PrefixError{structure::ast::tree_text_too_large(text_budget_), text.size()};
  if (extent) *extent = sized;
  return std::nullopt;
}

Result<FusionAST> Synthesizer::ast(std::optional<structure::ast::TextExtent>* text) {
  if (cache_) return FusionAST(*cache_);
  const size_t id = runtime_.contexts->intern(ctx_);
  auto parsed = parser_.parse(input_, id);
  if (parsed) {
    const FusionAST& f = parsed.value();
    if (auto e = over_budget(f.arena, f.segments, f.roots, input_, text)) parsed = std::move(*e);
  }
  if (!parsed) {
    const std::string shown = parsed.error().to_string();
    if (tracing()) debug::write_trace("synth", "ast: input='" + input_ + "' parse failed: " + shown);
    return Err{"Parse error: " + shown};
  }
  if (tracing()) debug::write_trace("synth", "ast: input='" + input_ + "' parsed successfully");
  cache_.emplace(parsed.value());
  return std::move(parsed).value();
}

Result<FusionAST> Synthesizer::parse_with(const typing::context::Context& context) {
  if (const FusionAST* f = parse_into_cache(context)) return FusionAST(*f);
  return failure_after_cached();
}

Result<const FusionAST*> Synthesizer::parse_cached(const typing::context::Context& context,
                                                   std::optional<structure::ast::TextExtent>* text) {
  if (const FusionAST* f = parse_into_cache(context, text)) return f;
  Result<FusionAST> again = failure_after_cached();
  if (!again) return Err{again.take_error()};
  // The second parse succeeded where the first failed: its forest is cached.
  return &*cache_;
}

Result<FusionAST> Synthesizer::parse_with_plain_for_testing(const typing::context::Context& context) {
  ctx_ = context;
  cache_.reset();
  (void)ast();
  return ast();
}

Result<FusionAST> Synthesizer::failure_after_cached() {
  // The parse repeated would give the same failure and leave every store
  // as it is.
  std::optional<Failure> last = std::exchange(failure_, std::nullopt);
  if (last && !cache_ && reparse_changes_nothing() && last->input == input_ &&
      runtime_.contexts->find(ctx_) == last->ctx)
    return Err{std::move(last->text)};
  return ast();
}

const FusionAST* Synthesizer::parse_into_cache(const typing::context::Context& context,
                                               std::optional<structure::ast::TextExtent>* text) {
  if (text) text->reset();
  // Parsed again under the same context, the input would give the cached
  // forest, node for node, and leave every store as it is.
  if (cache_ && ctx_ == context && reparse_changes_nothing()) {
    if (text) (void)over_budget(cache_->arena, cache_->segments, cache_->roots, input_, text);
    return &*cache_;
  }
  ctx_ = context;
  cache_.reset();
  failure_.reset();
  // With tracing on, the lines of ast() twice (each forest copy writes one).
  if (debug::thread_config().level >= debug::DebugLevel::TRACE) {
    (void)ast(text);
    return cache_ ? &*cache_ : nullptr;
  }
  // ast() twice without its copies: a success is cached, and a failure
  // is left to the caller's second parse.
  const size_t id = runtime_.contexts->intern(ctx_);
  auto parsed = parser_.parse(input_, id);
  if (parsed) {
    const FusionAST& f = parsed.value();
    if (auto e = over_budget(f.arena, f.segments, f.roots, input_, text)) parsed = std::move(*e);
  }
  if (!parsed) {
    failure_ = Failure{"Parse error: " + parsed.error().to_string(), input_, id};
    return nullptr;
  }
  cache_.emplace(std::move(parsed).value());
  return &*cache_;
}

void Synthesizer::set_limits(const parse::parser::Limits& limits) {
  parser_.set_limits(limits);
  cache_.reset();
  failure_.reset();
}

void Synthesizer::set_text_budget(size_t bytes) {
  text_budget_ = bytes;
  cache_.reset();
  failure_.reset();
}

bool Synthesizer::reparse_changes_nothing() const {
  // Without typing programs nothing draws a fresh name, and the evidence of
  // a parse is a function of the input alone, already interned by the
  // parse that made the cache. With tracing on, the parses show.
  return runtime_.programs->empty() && debug::thread_config().level < debug::DebugLevel::TRACE;
}

Result<FusionAST> Synthesizer::feed_with(std::string_view token, const typing::context::Context& context,
                                         std::optional<structure::ast::TextExtent>* text) {
  if (!reparse_changes_nothing()) return feed_with_plain(token, context, text);
  // The first parse would reproduce the cached forest, so it is left out.
  if (!cache_ || !(ctx_ == context)) {
    ctx_ = context;
    cache_.reset();
    (void)ast();
  }
  input_.append(token);
  cache_.reset();
  // A failed parse repeated gives the same failure, and a success the same
  // forest as the cache.
  return ast(text);
}

Result<FusionAST> Synthesizer::feed_with_plain(std::string_view token, const typing::context::Context& context,
                                               std::optional<structure::ast::TextExtent>* text) {
  ctx_ = context;
  cache_.reset();
  (void)ast();
  if (tracing()) debug::write_trace("synth", "feed: input='" + input_ + "' token='" + std::string(token) + "'");
  input_.append(token);
  cache_.reset();
  // The forest returned is the one the first of these sized, cached by a
  // success; after a failure the second parses (and sizes) again.
  (void)ast(text);
  return ast(text);
}

parse::TypedParser& Synthesizer::begin_trial(std::string_view token, std::string& text) {
  if (tracing()) debug::write_trace("synth", "try: input='" + input_ + "' token='" + std::string(token) + "'");
  text = input_;
  text.append(token);
  // A trial runs on a parser of its own, as on a fork of `parser_`: the
  // fork's snapshot of the arena (which shares the pools, and writes its
  // trace line) is all a fork would carry that the trial reads.
  (void)parser_.arena().snapshot(__FILE__, __LINE__);
  if (!trial_) trial_.emplace(parser_.compiled(), parser_.runtime());
  // A fork would carry the parser's current bounds.
  trial_->set_limits(parser_.limits());
  return *trial_;
}

void Synthesizer::end_trial() {
  // Nothing of a trial outlives it but its result.
  trial_->release_storage();
}

Result<FusionAST> Synthesizer::try_feed(std::string_view token, std::optional<structure::ast::TextExtent>* extent) {
  std::string text;
  parse::TypedParser& trial = begin_trial(token, text);
  const size_t id = runtime_.contexts->intern(ctx_);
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
  const size_t id = runtime_.contexts->intern(ctx_);
  std::vector<size_t> roots;
  const bool ok = !trial.check(text, id, &roots) && !over_budget(trial.arena(), trial.segments(), roots, text);
  end_trial();
  return ok;
}

void Synthesizer::set_input(std::string_view text) {
  input_.assign(text);
  cache_.reset();
  (void)ast();
}

}  // namespace tavrel::engine::synth
