// Synthesizer::mask: every candidate's answer is what a trial parse of
// input + candidate gives, found with as few parses as that allows.
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "engine/debug.h"
#include "engine/synth/settled_segments.h"
#include "engine/synth/synthesizer.h"
#include "engine/synth/tail_shape.h"
#include "engine/synth/tail_walk.h"
#include "semantics/ledger.h"
#include "semantics/text_reads.h"

namespace tavrel::engine::synth {

std::vector<bool> Synthesizer::mask(const std::vector<std::string>& candidates) {
  return mask_vocabulary(std::make_shared<const Vocabulary>(candidates));
}

std::vector<bool> Synthesizer::mask_vocabulary(const std::shared_ptr<const Vocabulary>& vocab) {
  // With tracing on, every trial's lines are written.
  if (debug::thread_config().level >= debug::DebugLevel::TRACE || !parser_.grammar().tokenizer)
    return mask_plain(vocab->texts());
  if (!tokenizer_) {
    tokenizer_.emplace(*parser_.grammar().tokenizer);
    tokenizer_->build();
  }
  const grammar::Tokenizer& tokenizer = *tokenizer_;
  auto cut = tokenizer.tokenize(input_);
  if (!cut) return mask_plain(vocab->texts());
  if (!texts_) {
    texts_.emplace(parser_.grammar());
    automaton_.emplace(parser_.grammar(), tokenizer);
  }
  if (vocab_ != vocab) {
    vocab_.reset();
    index_.reset();
    texts_->truncate(0);
    kept_settled_.compared.reset();
    index_.emplace(*vocab, tokenizer, *texts_);
    index_texts_ = texts_->size();
    vocab_ = vocab;
  }
  // Texts that the masks name beyond the index's are dropped now and then.
  if (texts_->size() > index_texts_ + kMaskTexts) texts_->truncate(index_texts_);
  SegmentTexts& texts = *texts_;

  // A trial's answer depends on the texts of its segments alone (and on the
  // stores, which every trial finds as they are now). The settled segments
  // are the same for every candidate, so candidates whose tail (the rest of
  // the input and the candidate) cuts into the same texts share an answer,
  // and a tail with a segment that no terminal scans has no parse.
  const size_t settled = settled_segment_count(tokenizer, input_, *cut);
  const size_t offset = settled ? (*cut)[settled - 1].end : 0;
  const std::string_view rest = std::string_view(input_).substr(offset);
  // What the last mask learnt of the settled segments holds for those that
  // are still the first ones; only the segments settled since are read.
  KeptSettled& kept = kept_settled_;
  const size_t ctx_id = runtime_.contexts->intern(ctx_);
  bool same = kept.compared && kept.ctx_id == ctx_id && settled >= kept.bounds.size() &&
              std::string_view(input_).starts_with(kept.text) && kept.compared->size() <= 4 * settled + 4096;
  for (size_t i = 0; same && i < kept.bounds.size(); ++i)
    same = kept.bounds[i] == std::make_pair((*cut)[i].start, (*cut)[i].end);
  if (!same) {
    kept.compared.emplace(runtime_, ctx_, texts, index_texts_);
    kept.ctx_id = ctx_id;
    kept.bounds.clear();
    kept.scannable = true;
    kept.spaced = false;
  }
  for (size_t i = kept.bounds.size(); i < settled; ++i) {
    const grammar::Segment& seg = (*cut)[i];
    kept.bounds.emplace_back(seg.start, seg.end);
    kept.compared->add(seg.text, texts);
    // Before a tail of one segment or more, no settled segment is the last.
    kept.scannable = kept.scannable && texts.scannable(texts.id(seg.text), false);
    kept.spaced = kept.spaced || seg.text.find(' ') != std::string::npos;
  }
  kept.text.assign(input_, 0, offset);
  kept.compared->prepare();
  kept.compared->forget_later_relations();
  const bool settled_scannable = kept.scannable;

  // Whether the tail's segments can follow the settled ones and one
  // another, by the terminals that scan them (terminal_follow.h).
  const uint64_t settled_last =
      settled ? texts.terminals(texts.kinds_class(texts.id((*cut)[settled - 1].text)), false) : 0;
  auto terminals_may_follow_on = [&](const std::vector<TailSegment>& tail) {
    const TerminalFollow& follow = texts.follow();
    uint64_t before = settled_last;
    for (size_t i = 0; i < tail.size(); ++i) {
      const uint64_t after = texts.terminals(tail[i].kinds_class, i + 1 == tail.size());
      if (settled || i ? !follow.may_follow(before, after) : !follow.may_begin(after)) return false;
      before = texts.terminals(tail[i].kinds_class, false);
    }
    return true;
  };

  std::vector<bool> out(vocab->size(), false);
  auto answer_all = [&out](std::span<const uint32_t> group, bool ok) {
    if (ok)
      for (uint32_t n : group) out[n] = true;
  };
  std::unordered_map<std::vector<uint32_t>, bool, IdsHash> answers;
  // Candidates left for a whole trial each, after the shared ones: by
  // number, with their tail's text ids (none when it did not cut).
  std::vector<std::pair<uint32_t, std::optional<std::vector<uint32_t>>>> plain;
  // Resumed trials of tails of one shape share their answer: a rejection
  // outright, an acceptance when the tree text stays within the margin
  // however long the texts (see below).
  struct Shaped {
    bool ok = false;
    size_t text_size = 0;
  };
  std::unordered_map<std::vector<uint32_t>, Shaped, IdsHash> shaped;
  // The entry the last lookup found: a growing word hands out runs of
  // tails of one shape, each then found without hashing.
  std::vector<uint32_t> last_shape;
  const Shaped* last_shaped = nullptr;
  // Trials of tails that end in a segment whose text they read by context
  // lookups alone, by the tail's other segments and the last one's class.
  struct ReadTrial {
    semantics::TextReads reads;
    bool ok = false;
    size_t text_size = 0;
  };
  std::unordered_map<std::vector<uint32_t>, std::vector<ReadTrial>, IdsHash> read_alike;
  constexpr size_t kReadTrials = 32;
  std::vector<uint32_t> read_key;
  const bool shapes = mask_shares_trials_ && !kept.spaced;
  const ComparedTexts* compared = shapes ? &*kept.compared : nullptr;

  semantics::runtime::LedgerScope checkpoint(runtime_);
  {
    // The chart of the settled segments, shared by the resumed trials.
    std::optional<semantics::runtime::LedgerScope> boundary;
    bool resumable = settled_scannable;
    std::string text, tail_text;
    std::vector<uint32_t> shape, ids;
    std::function<void(std::span<const uint32_t>, std::vector<TailSegment>*, size_t)> answer;
    // A candidate of a group, on its own: its tail cut directly.
    auto alone = [&](uint32_t n) {
      std::vector<TailSegment> own;
      const bool cuts = cut_tail(tokenizer, texts, rest, (*vocab)[n], tail_text, own);
      answer({&n, 1}, cuts ? &own : nullptr, tail_text.size());
    };
    // Whether an acceptance of `text_size` bytes of tree text holds for a
    // tail of the same shape with up to `bytes` bytes of text: every line
    // (at least a byte each) grows by at most the tail's text and an
    // evidence id's 20 digits.
    auto within_margin = [&](size_t text_size, size_t bytes) { return text_size <= text_budget_ / 2 / (bytes + 21); };
    answer = [&](std::span<const uint32_t> group, std::vector<TailSegment>* tail, size_t max_bytes) {
      if (!tail) {
        for (uint32_t n : group) plain.emplace_back(n, std::nullopt);
        return;
      }
      // Nothing after the settled segments: input + candidate cuts as the
      // input does (its rest holds none either) and parses as it does,
      // which a cached forest says.
      if (tail->empty() && cache_ && mask_shares_trials_) {
        answer_all(group, true);
        return;
      }
      if (mask_shares_trials_) {
        bool viable = tail->empty() || settled_scannable;
        for (size_t i = 0; viable && i < tail->size(); ++i)
          viable = (*tail)[i].ways & (i + 1 == tail->size() ? ScanFilter::kAtEnd : ScanFilter::kAnywhere);
        if (!viable || !terminals_may_follow_on(*tail)) return;
      }
      const bool has_shape = shapes && !tail->empty() && tail_shape(texts, *tail, *compared, shape);
      // Candidates grouped by shape go on alone where no shape holds them.
      auto rest_alone = [&] {
        for (size_t k = 1; k < group.size(); ++k) alone(group[k]);
      };
      if (group.size() > 1 && !has_shape) {
        for (uint32_t n : group) alone(n);
        return;
      }
      if (has_shape) {
        const Shaped* known = last_shaped && shape == last_shape ? last_shaped : nullptr;
        if (auto found = known ? shaped.end() : shaped.find(shape); found != shaped.end()) {
          known = &found->second;
          last_shape = shape;
          last_shaped = known;
        }
        if (known) {
          if (!known->ok) return;
          if (within_margin(known->text_size, max_bytes)) {
            answer_all(group, true);
            return;
          }
          if (group.size() > 1) {
            for (uint32_t n : group) alone(n);
            return;
          }
        }
      }
      ids.clear();
      for (TailSegment& seg : *tail) {
        if (seg.id == SegmentTexts::kNone) seg.id = texts.id(seg.text);
        ids.push_back(seg.id);
      }
      if (mask_shares_trials_ && group.size() == 1) {
        if (auto known = answers.find(ids); known != answers.end()) {
          answer_all(group, known->second);
          return;
        }
      }
      if (resumable && !tail->empty() && !boundary) {
        if (!prefix_) {
          prefix_.emplace(parser_.compiled(), parser_.runtime());
          prefix_->set_trials_share_verdicts_for_testing(trials_share_verdicts_);
        }
        resumable = prefix_->open(input_, std::vector<grammar::Segment>(cut->begin(), cut->begin() + settled), offset,
                                  ctx_id, parser_.limits());
        if (resumable) boundary.emplace(runtime_);
      }
      // A tail that differs from one tried before in its last segment's text
      // alone, where that trial read the text only by lookups that answer
      // this text alike, goes as that trial went (semantics/text_reads.h):
      // a rejection outright, an acceptance within the margin.
      std::vector<ReadTrial>* tried = nullptr;
      if (mask_shares_trials_ && trials_share_reads_ && resumable && !tail->empty() &&
          tail->back().kinds_class != SegmentTexts::kNone) {
        read_key.assign(ids.begin(), ids.end() - 1);
        read_key.push_back(SegmentTexts::kNone);
        read_key.push_back(tail->back().kinds_class);
        tried = &read_alike[read_key];
        for (const ReadTrial& t : *tried) {
          if (!t.reads.answered_alike(tail->back().text)) continue;
          if (t.ok && !within_margin(t.text_size, max_bytes)) break;
          // As a trial of this tail would leave them (its tree text has as
          // many lines as that one's).
          answers.emplace(ids, t.ok);
          if (has_shape) shaped.try_emplace(shape, Shaped{t.ok, t.text_size});
          answer_all(group, t.ok);
          return;
        }
      }
      // The trial needs the tail's segments themselves, offsets included.
      std::optional<std::vector<grammar::Segment>> segments;
      if (resumable && !tail->empty()) {
        tail_text.assign(rest);
        tail_text.append((*vocab)[group[0]]);
        if (auto again = tokenizer.tokenize(tail_text)) segments = std::move(again).value();
      }
      std::optional<bool> ok;
      size_t text_size = 0;
      if (segments) {
        for (grammar::Segment& seg : *segments) {
          seg.start += offset;
          seg.end += offset;
          seg.index += settled;
        }
        text.assign(input_);
        text.append((*vocab)[group[0]]);
        semantics::TextReads reads(segments->back().index);
        ok = prefix_->trial(text, std::move(*segments), text_budget_, &text_size, tried ? &reads : nullptr);
        boundary->restore();
        // A tail is compared with a few trials at most: a vocabulary of names
        // that all type differently must not cost each one a scan of all.
        if (tried && ok && !reads.opaque() && tried->size() < kReadTrials)
          tried->push_back(ReadTrial{std::move(reads), *ok, text_size});
      }
      if (!ok) {
        plain.emplace_back(group[0], ids);
        rest_alone();
        return;
      }
      answers.emplace(ids, *ok);
      if (has_shape) shaped.try_emplace(shape, Shaped{*ok, text_size});
      if (!*ok) return;
      out[group[0]] = true;
      if (within_margin(text_size, max_bytes)) answer_all(group, true);
      else rest_alone();
    };
    // Without sharing, every candidate takes its own trial: none is
    // dropped by the walk.
    TailWalk walk{tokenizer, *vocab, *index_, texts, *automaton_, compared, rest, !mask_shares_trials_};
    walk.run(answer);
    // A chart that holds ids of this mask's stores is kept past it only as
    // an opening to do again (see PrefixChart::end_mask).
    if (prefix_) prefix_->end_mask();
  }
  // The whole trials start from the stores as the mask found them.
  checkpoint.restore();
  for (const auto& [n, tail] : plain) {
    if (tail && mask_shares_trials_) {
      if (auto known = answers.find(*tail); known != answers.end()) {
        out[n] = known->second;
        continue;
      }
    }
    const bool ok = try_feed_ok((*vocab)[n]);
    checkpoint.restore();
    if (tail) answers.emplace(*tail, ok);
    out[n] = ok;
  }
  // The stores are as the mask found them.
  if (prefix_) prefix_->stores_restored();
  return out;
}

void Synthesizer::set_trials_share_verdicts_for_testing(bool on) {
  trials_share_verdicts_ = on;
  if (prefix_) prefix_->set_trials_share_verdicts_for_testing(on);
}

std::vector<bool> Synthesizer::mask_plain(const std::vector<std::string>& candidates) {
  std::vector<bool> out;
  out.reserve(candidates.size());
  // Each trial starts from the stores as they are now, so none of them sees
  // (or pays for) what an earlier candidate interned.
  semantics::runtime::LedgerScope checkpoint(runtime_);
  for (const std::string& c : candidates) {
    out.push_back(try_feed_ok(c));
    checkpoint.restore();
  }
  return out;
}

}  // namespace tavrel::engine::synth
