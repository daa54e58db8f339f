// Cutting a vocabulary once for the masks of one grammar.
#include "engine/synth/vocabulary.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "engine/synth/tail_shape.h"

namespace tavrel::engine::synth {

Vocabulary::Vocabulary(const std::vector<std::string>& texts) {
  size_t bytes = 0;
  for (const std::string& t : texts) bytes += t.size();
  bytes_.reserve(bytes);
  ends_.reserve(texts.size());
  for (const std::string& t : texts) add(t);
}

// Texts sit back to back and ends_[i] is where text i stops: adding "ab" then "c" gives bytes
// "abc" and ends {2, 3}, so operator[](1) reads substr(2, 1).
void Vocabulary::add(std::string_view text) {
  bytes_.append(text);
  ends_.push_back(bytes_.size());
}

std::vector<std::string> Vocabulary::texts() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (size_t i = 0; i < size(); ++i) out.emplace_back((*this)[i]);
  return out;
}

// Linear probing from hash & mask, which needs a power-of-two table (1024, then doubled); id keeps
// the table at most half full, so an empty slot always ends the loop. Hashes are compared before
// texts.
size_t SegmentTexts::slot(std::string_view text, size_t hash) const {
  const size_t mask = table_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const uint32_t id = table_[i];
    if (id == kNone || (hashes_[id] == hash && views_[id] == text)) return i;
  }
}

// Reinserts each id by its stored hash; ids are distinct, so each takes the first empty slot
// without comparing texts.
void SegmentTexts::grow_table() {
  table_.assign(table_.empty() ? 1024 : table_.size() * 2, kNone);
  const size_t mask = table_.size() - 1;
  for (uint32_t id = 0; id < views_.size(); ++id) {
    size_t i = hashes_[id] & mask;
    while (table_[i] != kNone) i = (i + 1) & mask;
    table_[i] = id;
  }
}

uint32_t SegmentTexts::find(std::string_view text) const {
  if (table_.empty()) return kNone;
  return table_[slot(text, std::hash<std::string_view>{}(text))];
}

uint32_t SegmentTexts::id(std::string_view text) {
  // Growing before probing keeps the slot found below valid for the insert: with 512 ids in 1024
  // slots, a 513th gives 2 * 513 > 1024 and doubles the table.
  if (2 * (views_.size() + 1) > table_.size()) grow_table();
  const size_t hash = std::hash<std::string_view>{}(text);
  const size_t at = slot(text, hash);
  if (table_[at] != kNone) return table_[at];
  // A text that does not fit the last block's rest opens a block of max(kBlock, size); the rest of
  // the old block stays unused.
  if (blocks_.empty() || block_used_ + text.size() > blocks_.back().size) {
    const size_t size = std::max(kBlock, text.size());
    blocks_.push_back(Block{std::make_unique<char[]>(size), size});
    block_used_ = 0;
  }
  char* at_bytes = blocks_.back().bytes.get() + block_used_;
  std::copy(text.begin(), text.end(), at_bytes);
  block_used_ += text.size();
  // Block arrays do not move when blocks_ grows, so views into them stay valid.
  const std::string_view t(at_bytes, text.size());
  const auto id = static_cast<uint32_t>(views_.size());
  views_.push_back(t);
  hashes_.push_back(hash);
  table_[at] = id;
  // A new kinds string becomes a class numbered by classes_.size() before the insert, and its two
  // terminal masks are computed only then. Without kinds the class is kNone, for which terminals()
  // gives every terminal.
  ScanFilter::Classes c = filter_.classify(t);
  ways_.push_back(c.ways);
  if (c.kinds) {
    auto [it, added] = classes_.emplace(std::move(*c.kinds), static_cast<uint32_t>(classes_.size()));
    if (added) class_terminals_.push_back({follow_.scanning(it->first, false), follow_.scanning(it->first, true)});
    kinds_.push_back(it->second);
  } else {
    kinds_.push_back(kNone);
  }
  return id;
}

void SegmentTexts::truncate(size_t n) {
  if (n >= views_.size()) return;
  // The blocks past the one that holds text n go, and that one is used up
  // to where text n began.
  const char* from = views_[n].data();
  // Blocks after the one holding text n are dropped, and writing resumes where text n began; the
  // inclusive end keeps the block for an empty text at its very end. The table is rebuilt from the
  // kept hashes, or left empty for n of 0.
  auto holds = [from](const Block& b) { return from >= b.bytes.get() && from <= b.bytes.get() + b.size; };
  while (!blocks_.empty() && !holds(blocks_.back())) blocks_.pop_back();
  block_used_ = blocks_.empty() ? 0 : static_cast<size_t>(from - blocks_.back().bytes.get());
  views_.resize(n);
  hashes_.resize(n);
  ways_.resize(n);
  kinds_.resize(n);
  table_.clear();
  if (n) grow_table();
}

bool delimiters_restart_the_cut(const grammar::Tokenizer& tokenizer) {
  for (const std::string& s : tokenizer.specials())
    for (char c : s)
      if (grammar::Tokenizer::is_delimiter(static_cast<unsigned char>(c))) return false;
  return true;
}

VocabularyIndex::VocabularyIndex(const Vocabulary& vocab, const grammar::Tokenizer& tokenizer, SegmentTexts& texts)
    : cut_(delimiters_restart_the_cut(tokenizer)), candidates_(vocab.size()) {
  nodes_.emplace_back();
  // Uncut, the trie is the root alone and every candidate keeps its defaults, in none of the
  // lists.
  if (!cut_) {
    nodes_[0].subtree_end = 1;
    return;
  }
  std::vector<std::pair<std::string_view, uint32_t>> heads;
  for (size_t i = 0; i < vocab.size(); ++i) {
    const std::string_view c = vocab[i];
    Candidate& cand = candidates_[i];
    // The head is the bytes before the first delimiter; the rest, from that delimiter on, is
    // tokenized into segments appended to after_.
    size_t head = 0;
    while (head < c.size() && !grammar::Tokenizer::is_delimiter(static_cast<unsigned char>(c[head]))) ++head;
    cand.continues = head < c.size();
    cand.first = static_cast<uint32_t>(after_.size());
    if (cand.continues) {
      // A cut that fails (it cannot, for text that came from Python) leaves
      // the candidate to a whole trial through its head.
      auto cut = tokenizer.tokenize(std::string_view(c).substr(head));
      if (cut)
        for (const grammar::Segment& s : *cut) after_.push_back(texts.id(s.text));
    }
    cand.count = static_cast<uint32_t>(after_.size() - cand.first);
    for (uint32_t k = 0; k < cand.count; ++k)
      cand.bytes += static_cast<uint32_t>(texts.text(after_[cand.first + k]).size());
    // Headed candidates go to the trie; a headless one is blank when its cut gave no segment, and
    // viable when every segment scans, the last as the input's last.
    if (head > 0) {
      heads.emplace_back(std::string_view(c).substr(0, head), static_cast<uint32_t>(i));
      continue;
    }
    cand.blank = cand.count == 0;
    if (cand.blank) {
      blank_.push_back(static_cast<uint32_t>(i));
      continue;
    }
    bool ok = true;
    for (uint32_t k = 0; ok && k < cand.count; ++k) ok = texts.scannable(after_[cand.first + k], k + 1 == cand.count);
    if (ok) viable_unglued_.push_back(static_cast<uint32_t>(i));
  }
  // group_unglued rewrites after_ and each candidate's first, so it runs once all are cut; the
  // trie does not read after_.
  group_unglued(texts);
  // Stable sorting keeps equal heads adjacent, in vocabulary order, so each node's candidates form
  // one range of by_head_.
  std::stable_sort(heads.begin(), heads.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Sorted heads give the trie in preorder: each head opens the nodes past
  // its common prefix with the one before, and closes the rest.
  std::vector<uint32_t> open = {0};  // open[d]: the node at depth d
  std::string_view previous;
  // Heads ab, ac, b: ab opens nodes 1 and 2; ac shares one byte, so node 2 closes with subtree_end
  // 3 and node 3 opens; b shares none, closing 3 and 1 with 4 before opening node 4; the end
  // closes 4 and the root with 5. A repeated head opens nothing.
  for (const auto& [head, cand] : heads) {
    size_t common = 0;
    while (common < head.size() && common < previous.size() && head[common] == previous[common]) ++common;
    while (open.size() > common + 1) {
      nodes_[open.back()].subtree_end = static_cast<uint32_t>(nodes_.size());
      open.pop_back();
    }
    for (size_t d = common; d < head.size(); ++d) {
      Node n;
      n.depth = static_cast<uint32_t>(d + 1);
      n.byte = static_cast<unsigned char>(head[d]);
      open.push_back(static_cast<uint32_t>(nodes_.size()));
      nodes_.push_back(n);
    }
    Node& at = nodes_[open.back()];
    if (at.candidate_count == 0) at.first_candidate = static_cast<uint32_t>(by_head_.size());
    ++at.candidate_count;
    by_head_.push_back(cand);
    candidates_[cand].head_node = open.back();
    previous = head;
  }
  while (!open.empty()) {
    nodes_[open.back()].subtree_end = static_cast<uint32_t>(nodes_.size());
    open.pop_back();
  }
  // Candidates ending with the head go first in each node's range, keeping their order; nodes
  // without candidates have an empty range.
  for (Node& n : nodes_) {
    auto first = by_head_.begin() + n.first_candidate;
    auto ends =
        std::stable_partition(first, first + n.candidate_count, [&](uint32_t c) { return !candidates_[c].continues; });
    n.ending_count = static_cast<uint32_t>(ends - first);
  }
}

// A key is the segment count, then per segment its class and the index of its first occurrence:
// ids 7, 9, 7 give 0, 1, 0. Normal keys have odd length and an alone key has two entries, so an
// alone candidate is always a group by itself.
void VocabularyIndex::group_unglued(const SegmentTexts& texts) {
  // The key: per segment its class and the first segment with its text; a
  // candidate that a shape would have to name on its own is a group alone.
  std::unordered_map<std::vector<uint32_t>, uint32_t, IdsHash> by_key;
  std::vector<std::vector<uint32_t>> members;
  std::vector<uint32_t> key;
  for (uint32_t n : viable_unglued_) {
    const Candidate& c = candidates_[n];
    key.assign(1, c.count);
    bool alone = false;
    for (uint32_t k = 0; k < c.count && !alone; ++k) {
      const uint32_t id = after_[c.first + k];
      const std::string_view text = texts.text(id);
      alone = texts.kinds_class(id) == SegmentTexts::kNone || text.find(' ') != std::string_view::npos ||
              leaf_may_differ(text);
      uint32_t j = 0;
      while (j < k && after_[c.first + j] != id) ++j;
      // A last text that begins an earlier one is looked up otherwise.
      for (uint32_t e = 0; e < k && k + 1 == c.count; ++e) {
        const std::string_view earlier = texts.text(after_[c.first + e]);
        if (earlier.size() > text.size() && earlier.starts_with(text)) alone = true;
      }
      key.push_back(texts.kinds_class(id));
      key.push_back(j);
    }
    if (alone) key.assign({~uint32_t{0}, n});
    auto [it, fresh] = by_key.emplace(key, static_cast<uint32_t>(members.size()));
    if (fresh) members.emplace_back();
    members[it->second].push_back(n);
  }
  for (const auto& m : members) {
    groups_.push_back(Group{static_cast<uint32_t>(grouped_.size()), static_cast<uint32_t>(m.size())});
    grouped_.insert(grouped_.end(), m.begin(), m.end());
  }
  // The segments of grouped candidates laid out in group order, so that a
  // mask reads a group's members one after the other; members of a group
  // have as many segments each.
  std::vector<uint32_t> relaid;
  relaid.reserve(after_.size());
  std::vector<bool> placed(candidates_.size(), false);
  auto place = [&](uint32_t n) {
    Candidate& c = candidates_[n];
    const auto from = after_.begin() + c.first;
    c.first = static_cast<uint32_t>(relaid.size());
    relaid.insert(relaid.end(), from, from + c.count);
    placed[n] = true;
  };
  grouped_bytes_.reserve(grouped_.size());
  // Grouped candidates are placed first, in group order, so a group's members lie back to back
  // with equal counts; the others follow by candidate number.
  for (uint32_t n : grouped_) {
    place(n);
    grouped_bytes_.push_back(candidates_[n].bytes);
  }
  for (uint32_t n = 0; n < candidates_.size(); ++n)
    if (!placed[n]) place(n);
  after_ = std::move(relaid);
  for (Group& g : groups_) {
    g.after_first = candidates_[grouped_[g.first]].first;
    g.segments = candidates_[grouped_[g.first]].count;
  }
}

}  // namespace tavrel::engine::synth
