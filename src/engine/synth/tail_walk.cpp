// The walk of a vocabulary's head trie from the input's unsettled rest.
#include "engine/synth/tail_walk.h"

#include <algorithm>
#include <optional>
#include <string>

#include "engine/synth/settled_segments.h"

namespace tavrel::engine::synth {

namespace {

using grammar::Tokenizer;

// Past this many bytes of rest, gluing every head onto it costs more than
// cutting each candidate's tail once.
constexpr size_t kGluedRest = 1024;

bool is_delimiter_byte(unsigned char c) { return Tokenizer::is_delimiter(c); }

bool ascii_word_byte(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}

// The bytes of the character a byte leads, 0 for a byte that leads none.
size_t lead_length(unsigned char b) {
  return b < 0x80 ? 1 : b < 0xC0 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : 0;
}

// The length of `text` without a character that it ends inside of.
size_t complete_length(std::string_view text) {
  size_t start = text.size();
  while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  if (start == 0) return text.size();
  const auto lead = static_cast<unsigned char>(text[start - 1]);
  const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return text.size() - (start - 1) < need ? start - 1 : text.size();
}

// Whether a special can begin at the start of `text` in some text that
// begins with it: one occurs there (as the tokenizer matches, with the
// byte after it known), or text is a proper prefix of one.
bool special_may_begin(const Tokenizer& tokenizer, std::string_view text) {
  return tokenizer.match_at(text) || tokenizer.ends_inside_special(text);
}

bool no_extension_scans_after(const Tokenizer& tokenizer, SegmentTexts& texts, std::string_view text,
                              const std::vector<grammar::Segment>& cut, size_t k) {
  // The first k segments are those of every longer text; all but the last
  // of them have a segment after them in every such text.
  for (size_t i = 0; i < k; ++i)
    if (!texts.scannable(texts.id(cut[i].text), i + 1 == k)) return true;
  size_t s0 = k ? cut[k - 1].end : 0;
  while (s0 < text.size() && is_delimiter_byte(static_cast<unsigned char>(text[s0]))) ++s0;
  if (s0 == text.size() || special_may_begin(tokenizer, text.substr(s0))) return false;
  // A word starts at s0. It ends at the first delimiter or special (one
  // that occurs, or may begin, in a longer text); before the first place
  // where one could be, its text is fixed.
  size_t q = s0 + 1;
  for (; q < text.size(); ++q) {
    if ((static_cast<unsigned char>(text[q]) & 0xC0) == 0x80) continue;  // inside a character
    if (is_delimiter_byte(static_cast<unsigned char>(text[q])) || special_may_begin(tokenizer, text.substr(q))) break;
  }
  // No terminal scans the word's first part even as the start of a match,
  // so none scans the word.
  return !texts.scannable(texts.id(text.substr(s0, q - s0)), true);
}

TailSegment named(const SegmentTexts& texts, uint32_t id) {
  TailSegment s;
  s.text = texts.text(id);
  s.id = id;
  s.kinds_class = texts.kinds_class(id);
  s.ways = texts.ways(id);
  return s;
}

void describe(SegmentTexts& texts, const std::vector<grammar::Segment>& cut, size_t count,
              std::vector<TailSegment>& out) {
  out.clear();
  for (size_t i = 0; i < count; ++i) out.push_back(named(texts, texts.id(cut[i].text)));
}

// The texts of `sorted` in [lo, hi), which begin with a text of `length`
// bytes, that go on with byte c.
std::pair<uint32_t, uint32_t> narrow(const std::vector<std::string_view>& sorted, uint32_t lo, uint32_t hi,
                                     size_t length, unsigned char c) {
  // Texts of exactly `length` bytes come first, then by the next byte.
  auto key = [length](std::string_view t) { return t.size() <= length ? -1 : static_cast<unsigned char>(t[length]); };
  auto first = sorted.begin() + lo, last = sorted.begin() + hi;
  auto from = std::partition_point(first, last, [&](std::string_view t) { return key(t) < c; });
  auto to = std::partition_point(from, last, [&](std::string_view t) { return key(t) == c; });
  return {static_cast<uint32_t>(from - sorted.begin()), static_cast<uint32_t>(to - sorted.begin())};
}

}  // namespace

bool cut_tail(const Tokenizer& tokenizer, SegmentTexts& texts, std::string_view rest, std::string_view candidate,
              std::string& text, std::vector<TailSegment>& out) {
  text.assign(rest);
  text.append(candidate);
  auto cut = tokenizer.tokenize(text);
  if (!cut) return false;
  describe(texts, *cut, cut->size(), out);
  return true;
}

bool no_extension_scans(const Tokenizer& tokenizer, SegmentTexts& texts, std::string_view text,
                        const std::vector<grammar::Segment>& cut) {
  // A character not yet whole is not classified: what holds for every text
  // that begins with the whole ones holds for these.
  if (const size_t whole = complete_length(text); whole < text.size()) {
    auto shorter = tokenizer.tokenize(text.substr(0, whole));
    return shorter && no_extension_scans(tokenizer, texts, text.substr(0, whole), *shorter);
  }
  return no_extension_scans_after(tokenizer, texts, text, cut, settled_segment_count(tokenizer, text, cut));
}

std::optional<size_t> growing_word_start(const Tokenizer& tokenizer, std::string_view text,
                                         const std::vector<grammar::Segment>& cut, size_t settled) {
  if (settled == cut.size()) {
    // Every segment is settled: the next character that is neither a
    // delimiter nor a special's start begins a word of its own.
    for (size_t p = settled ? cut.back().end : 0; p < text.size(); ++p)
      if (!is_delimiter_byte(static_cast<unsigned char>(text[p]))) return std::nullopt;
    return text.size();
  }
  if (settled + 1 != cut.size() || cut.back().end != text.size()) return std::nullopt;
  const grammar::Segment& w = cut.back();
  for (size_t p = w.start + 1; p < w.end; ++p) {
    if ((static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) continue;  // inside a character
    const bool joined = ascii_word_byte(static_cast<unsigned char>(text[p - 1])) &&
                        ascii_word_byte(static_cast<unsigned char>(text[p]));
    if (!joined && special_may_begin(tokenizer, text.substr(p))) return std::nullopt;
  }
  return w.start;
}

bool word_grows(const WordAutomaton& automaton, uint32_t state, std::string_view word, std::string_view ch) {
  // A special that ch does not join would end the segment; one that ch
  // joins gives way to a shorter special, which may match.
  if (ch.empty() || automaton.special(state)) return false;
  const auto c = static_cast<unsigned char>(ch[0]);
  if (is_delimiter_byte(c)) return false;
  const bool joined =
      ch.size() == 1 && !word.empty() && ascii_word_byte(static_cast<unsigned char>(word.back())) && ascii_word_byte(c);
  return joined || !automaton.starts_special(c);
}

bool special_ends_before(const Tokenizer& tokenizer, const WordAutomaton& automaton, uint32_t state,
                         std::string_view word, std::string_view ch) {
  if (ch.empty() || word.empty() || !automaton.special(state)) return false;
  const auto c = static_cast<unsigned char>(ch[0]);
  if (is_delimiter_byte(c) || automaton.starts_special(c)) return false;
  if (ch.size() == 1 && ascii_word_byte(static_cast<unsigned char>(word.back())) && ascii_word_byte(c)) return false;
  std::string longer(word);
  longer.append(ch);
  return !tokenizer.ends_inside_special(longer) && tokenizer.match_at(longer) != longer.size();
}

void TailWalk::run(const TailSink& sink) {
  std::string text;
  std::vector<TailSegment> tail;
  auto cut_directly = [&](uint32_t n) {
    const bool cut = cut_tail(tokenizer, texts, rest, vocab[n], text, tail);
    sink({&n, 1}, cut ? &tail : nullptr, text.size());
  };
  if (direct || !index.cut() || rest.size() > kGluedRest) {
    for (uint32_t n = 0; n < vocab.size(); ++n) cut_directly(n);
    return;
  }
  for (uint32_t n : index.blank()) cut_directly(n);

  const auto& cands = index.candidates();
  const auto& after = index.after();
  auto append_after = [&](const VocabularyIndex::Candidate& c) {
    for (uint32_t k = 0; k < c.count; ++k) tail.push_back(named(texts, after[c.first + k]));
  };

  // Candidates that start with a delimiter: the rest is cut as if a
  // delimiter followed it, then come the candidate's own segments, all of
  // them after a segment of the rest's.
  text.assign(rest);
  text.push_back(' ');
  if (auto cut = tokenizer.tokenize(text)) {
    std::vector<TailSegment> before;
    describe(texts, *cut, cut->size(), before);
    bool viable = true;
    for (const TailSegment& s : before) viable = viable && (s.ways & ScanFilter::kAnywhere);
    size_t before_bytes = 0;
    for (const TailSegment& s : before) before_bytes += s.text.size();
    auto alone = [&](uint32_t n) {
      tail.assign(before.begin(), before.end());
      append_after(cands[n]);
      sink({&n, 1}, &tail, before_bytes + cands[n].bytes);
    };
    if (viable && compared) {
      // A group shares a shape but for the texts this mask compares, and
      // texts that equal, or begin, one of the rest's.
      std::vector<uint32_t> near_rest;
      for (const TailSegment& s : before)
        for (size_t len = 1; len <= s.text.size(); ++len)
          if (const uint32_t id = texts.find(s.text.substr(0, len)); id != SegmentTexts::kNone) near_rest.push_back(id);
      std::vector<uint32_t> alike;
      for (const VocabularyIndex::Group& g : index.groups()) {
        alike.clear();
        size_t max_bytes = 0;
        // The members and their segments, read in order.
        const uint32_t* members = index.grouped().data() + g.first;
        const uint32_t* bytes = index.grouped_bytes().data() + g.first;
        const uint32_t* ids = after.data() + g.after_first;
        for (uint32_t k = 0; k < g.count; ++k, ids += g.segments) {
          bool plain = true;
          for (uint32_t j = 0; plain && j < g.segments; ++j)
            plain = compared->relation(ids[j], texts) == 0 &&
                    std::find(near_rest.begin(), near_rest.end(), ids[j]) == near_rest.end();
          if (!plain) {
            alone(members[k]);
            continue;
          }
          alike.push_back(members[k]);
          max_bytes = std::max<size_t>(max_bytes, before_bytes + bytes[k]);
        }
        if (alike.empty()) continue;
        tail.assign(before.begin(), before.end());
        append_after(cands[alike[0]]);
        sink(alike, &tail, max_bytes);
      }
    } else if (viable) {
      for (uint32_t n : index.viable_unglued()) alone(n);
    }
  } else {
    for (uint32_t n : index.viable_unglued()) sink({&n, 1}, nullptr, 0);
  }

  // Candidates with a head: each head prefix glued onto the rest once. A
  // node whose text ends in a growing word hands its children the word's
  // automaton state instead of a cut.
  struct Region {
    std::vector<TailSegment> settled;  // the segments before the word
    size_t word_start = 0;
    uint32_t depth = 0;  // of the node that opened it
  };
  static constexpr size_t kWhole = ~size_t{0};
  struct Level {
    bool word = false;
    uint32_t state = 0;       // of the word up to its last whole character
    uint32_t lo = 0, hi = 0;  // compared texts that begin with the word
    size_t pending = kWhole;  // where a character not yet whole begins
  };
  const auto& nodes = index.nodes();
  const auto& by_head = index.by_head();
  std::vector<Region> regions;
  std::vector<Level> levels(1);
  std::string glued(rest);
  std::vector<TailSegment> head_tail;
  const std::vector<std::string_view> no_texts;
  const std::vector<std::string_view>& sorted = compared ? compared->sorted() : no_texts;

  // Where the text so far (`glued`, at depth d of the trie) ends in a
  // growing word, its children go on from the word's automaton state.
  auto enter_word = [&](uint32_t d, const std::vector<grammar::Segment>& cut, size_t settled) {
    const auto start = growing_word_start(tokenizer, glued, cut, settled);
    if (!start) return;
    const std::string_view word = std::string_view(glued).substr(*start);
    const uint32_t state = automaton.state_of(word, texts);
    if (state == WordAutomaton::kNone) return;
    Region r;
    describe(texts, cut, settled, r.settled);
    r.word_start = *start;
    r.depth = d;
    regions.push_back(std::move(r));
    uint32_t lo = 0, hi = static_cast<uint32_t>(sorted.size());
    for (size_t k = 0; k < word.size() && lo < hi; ++k)
      std::tie(lo, hi) = narrow(sorted, lo, hi, k, static_cast<unsigned char>(word[k]));
    if (levels.size() <= d) levels.resize(d + 1);
    levels[d] = Level{true, state, lo, hi};
  };

  // Hands the node's candidates their tails: `head_tail` for those that
  // end with the head; for the others the cut of the head with a delimiter
  // after it (`cont`, made on first use), then their own segments.
  std::vector<TailSegment> cont_tail;
  auto hand_out = [&](const VocabularyIndex::Node& node, auto&& cont, bool head_cut) {
    const uint32_t* group = by_head.data() + node.first_candidate;
    if (node.ending_count) sink({group, node.ending_count}, head_cut ? &head_tail : nullptr, glued.size());
    if (node.ending_count == node.candidate_count) return;
    const bool cont_ok = cont(cont_tail);
    for (uint32_t k = node.ending_count; k < node.candidate_count; ++k) {
      const uint32_t n = group[k];
      if (!cont_ok) {
        sink({&n, 1}, nullptr, 0);
        continue;
      }
      tail.assign(cont_tail.begin(), cont_tail.end());
      append_after(cands[n]);
      sink({&n, 1}, &tail, glued.size() + cands[n].bytes);
    }
  };

  // The rest itself, before any head, may end in a growing word.
  if (auto cut = tokenizer.tokenize(rest); cut && complete_length(rest) == rest.size())
    enter_word(0, *cut, settled_segment_count(tokenizer, rest, *cut));

  for (uint32_t i = 1; i < nodes.size();) {
    const VocabularyIndex::Node& node = nodes[i];
    const uint32_t d = node.depth;
    glued.resize(rest.size() + d - 1);
    glued.push_back(static_cast<char>(node.byte));
    while (!regions.empty() && regions.back().depth >= d) regions.pop_back();
    if (levels.size() <= d) levels.resize(d + 1);
    levels[d] = Level{};
    // A growing word: one more byte; a step of the automaton once the
    // character is whole.
    if (levels[d - 1].word && !regions.empty()) {
      const Level up = levels[d - 1];
      const size_t word_start = regions.back().word_start;
      const auto b = static_cast<unsigned char>(node.byte);
      const size_t start = up.pending != kWhole ? up.pending : glued.size() - 1;
      const size_t need = lead_length(static_cast<unsigned char>(glued[start]));
      const bool continuation = (b & 0xC0) == 0x80;
      const bool fits = (up.pending != kWhole) == continuation && need >= glued.size() - start;
      auto [lo, hi] = narrow(sorted, up.lo, up.hi, glued.size() - 1 - word_start, b);
      if (fits && need > glued.size() - start) {
        levels[d] = Level{true, up.state, lo, hi, start};
        for (uint32_t k = 0; k < node.candidate_count; ++k) cut_directly(by_head[node.first_candidate + k]);
        ++i;
        continue;
      }
      std::string_view word = std::string_view(glued).substr(word_start);
      const std::string_view ch = std::string_view(glued).substr(start);
      const std::string_view before = word.substr(0, word.size() - ch.size());
      uint32_t state = WordAutomaton::kNone;
      if (fits && word_grows(automaton, up.state, before, ch)) {
        state = automaton.step(up.state, word, ch, texts);
      } else if (fits && special_ends_before(tokenizer, automaton, up.state, before, ch)) {
        // The special settles, and ch begins a word of its own.
        state = automaton.state_of(ch, texts);
        if (state != WordAutomaton::kNone) {
          Region next;
          next.settled = regions.back().settled;
          next.settled.push_back(named(texts, texts.id(before)));
          next.word_start = start;
          next.depth = d;
          regions.push_back(std::move(next));
          word = ch;
          lo = 0;
          hi = static_cast<uint32_t>(sorted.size());
          for (size_t k = 0; k < ch.size() && lo < hi; ++k)
            std::tie(lo, hi) = narrow(sorted, lo, hi, k, static_cast<unsigned char>(ch[k]));
        }
      }
      if (state != WordAutomaton::kNone) {
        if (!(automaton.ways(state) & ScanFilter::kAtEnd)) {
          // No terminal begins the word: nor any longer one.
          i = node.subtree_end;
          continue;
        }
        levels[d] = Level{true, state, lo, hi, kWhole};
        if (node.candidate_count) {
          TailSegment w;
          w.text = word;
          w.kinds_class = automaton.kinds_class(state);
          w.ways = automaton.ways(state);
          if (compared) {
            const bool equal = lo < hi && sorted[lo].size() == word.size();
            w.compared =
                (equal ? TailSegment::kCompared : 0) | (hi - lo > (equal ? 1u : 0u) ? TailSegment::kExtended : 0);
          }
          head_tail.assign(regions.back().settled.begin(), regions.back().settled.end());
          head_tail.push_back(w);
          hand_out(
              node,
              [&](std::vector<TailSegment>& out) {
                out = head_tail;
                return true;
              },
              true);
        }
        ++i;
        continue;
      }
    }

    // A node inside a character (no candidate of valid text ends there):
    // what its text would say, its children say better.
    const bool whole = complete_length(glued) == glued.size();
    if (node.candidate_count == 0 && !whole) {
      ++i;
      continue;
    }

    auto cut = tokenizer.tokenize(glued);
    size_t settled = 0;
    if (cut) {
      settled = settled_segment_count(tokenizer, glued, *cut);
      if (whole && no_extension_scans_after(tokenizer, texts, glued, *cut, settled)) {
        i = node.subtree_end;
        continue;
      }
      if (whole) enter_word(d, *cut, settled);
    }
    if (node.candidate_count) {
      if (cut) describe(texts, *cut, cut->size(), head_tail);
      hand_out(
          node,
          [&](std::vector<TailSegment>& out) {
            text.assign(glued);
            text.push_back(' ');
            auto more = tokenizer.tokenize(text);
            if (more) describe(texts, *more, more->size(), out);
            return static_cast<bool>(more);
          },
          static_cast<bool>(cut));
    }
    ++i;
  }
}

}  // namespace tavrel::engine::synth
