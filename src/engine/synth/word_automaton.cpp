// The terminals' states of a growing word, made on demand.
#include "engine/synth/word_automaton.h"

#include "support/utf8.h"

namespace tavrel::engine::synth {

namespace {
// Marks a missing trie edge; once the literal part of a key reaches it, it stays there.
constexpr uint32_t kDeadNode = ~uint32_t{0};
}

// Node 0 is the empty text; insert walks or adds one node per byte and returns the node where the
// text ends, keeping literal_special_ one entry per node. A regex without a stepper makes state_of
// answer kNone for every text.
WordAutomaton::WordAutomaton(const grammar::SPG& grammar, const grammar::Tokenizer& tokenizer) {
  literal_trie_.emplace_back();
  literal_trie_[0].fill(kDeadNode);
  literal_special_.push_back(false);
  auto insert = [&](std::string_view text) {
    uint32_t node = 0;
    for (char ch : text) {
      const auto b = static_cast<unsigned char>(ch);
      if (literal_trie_[node][b] == kDeadNode) {
        literal_trie_[node][b] = static_cast<uint32_t>(literal_trie_.size());
        literal_trie_.emplace_back();
        literal_trie_.back().fill(kDeadNode);
        literal_special_.push_back(false);
      }
      node = literal_trie_[node][b];
    }
    return node;
  };
  // The same terminals, split the same way, as the scan filter's.
  const Terminals terminals = distinct_terminals(grammar);
  for (const std::string& text : terminals.literals) insert(text);
  for (const regex::Regex& re : terminals.expressions) {
    if (auto stepper = regex::Stepper::build(re)) expressions_.push_back(std::move(stepper));
    else usable_ = false;
  }
  for (const std::string& s : tokenizer.specials()) {
    if (s.empty()) continue;
    starts_special_[static_cast<unsigned char>(s[0])] = true;
    literal_special_[insert(s)] = true;
  }
}

// A key holds each expression stepper's state, then the literal trie node. Once there are
// kMaxStates states, or a stepper has more, new keys get kNone and nothing is stored for them.
uint32_t WordAutomaton::intern(std::vector<uint32_t> key, std::string_view text, SegmentTexts& texts) {
  if (auto it = ids_.find(key); it != ids_.end()) return it->second;
  if (states_.size() >= kMaxStates) return kNone;
  for (const auto& e : expressions_)
    if (e->states() > kMaxStates) return kNone;
  const auto id = static_cast<uint32_t>(states_.size());
  // Texts of one state are classified alike, so any one of them serves.
  const uint32_t t = texts.id(text);
  states_.push_back(
      State{texts.ways(t), texts.kinds_class(t), key.back() != kDeadNode && literal_special_[key.back()]});
  keys_.push_back(key);
  ids_.emplace(std::move(key), id);
  // Each new state gets 128 ASCII move slots, kUnknown until step fills them.
  ascii_moves_.resize(ascii_moves_.size() + 128, kUnknown);
  return id;
}

uint32_t WordAutomaton::state_of(std::string_view text, SegmentTexts& texts) {
  if (!usable_) return kNone;
  if (start_ == kNone) {
    std::vector<uint32_t> key;
    for (const auto& e : expressions_) key.push_back(e->start());
    key.push_back(0);
    start_ = intern(std::move(key), "", texts);
  }
  uint32_t s = start_;
  // Walks one UTF-8 character at a time, giving each step the text up to and including it; a kNone
  // state ends the walk.
  for (size_t i = 0; s != kNone && i < text.size();) {
    size_t len = 0;
    (void)support::utf8::decode(text, i, len);
    s = step(s, text.substr(0, i + len), text.substr(i, len), texts);
    i += len;
  }
  return s;
}

uint32_t WordAutomaton::step(uint32_t s, std::string_view text, std::string_view ch, SegmentTexts& texts) {
  size_t len = 0;
  const char32_t c = support::utf8::decode(ch, 0, len);
  const uint64_t wide = (uint64_t{s} << 32) | c;
  if (c < 128) {
    if (const uint32_t known = ascii_moves_[size_t{s} * 128 + c]; known != kUnknown) return known;
  } else if (auto it = moves_.find(wide); it != moves_.end()) {
    return it->second;
  }
  // Steppers advance by the code point, the trie by each byte of it; a kNone from a bound is
  // cached too, so that move is not tried again.
  std::vector<uint32_t> key = keys_[s];
  for (size_t i = 0; i < expressions_.size(); ++i) key[i] = expressions_[i]->step(key[i], c);
  for (char b : ch)
    key.back() = key.back() == kDeadNode ? kDeadNode : literal_trie_[key.back()][static_cast<unsigned char>(b)];
  const uint32_t next = intern(std::move(key), text, texts);
  if (c < 128) ascii_moves_[size_t{s} * 128 + c] = next;
  else moves_.emplace(wide, next);
  return next;
}

}  // namespace tavrel::engine::synth
