// A list of candidate texts that a decoder passes to every mask, and the
// index a synthesizer keeps of it between calls. Each candidate is cut at
// its first delimiter into the head, which glues onto the input's last
// segment, and what follows, which the tokenizer cuts the same way after
// any input (it starts afresh after a delimiter, as long as no special
// holds one). The heads form a trie, so that a mask reads a head shared by
// many candidates once and drops at once every candidate below a prefix
// that no terminal can scan.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/grammar/tokenizer.h"
#include "engine/synth/scan_filter.h"
#include "engine/synth/terminal_follow.h"

namespace tavrel::engine::synth {

// A hash of a sequence of ids (a tail, a shape key).
struct IdsHash {
  size_t operator()(const std::vector<uint32_t>& ids) const {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ ids.size();
    for (uint32_t id : ids) h = (h ^ id) * 0x100000001B3ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// The candidate texts, as given, in one buffer (a vocabulary holds
// hundreds of thousands of short texts).
class Vocabulary {
 public:
  Vocabulary() = default;
  explicit Vocabulary(const std::vector<std::string>& texts);
  void add(std::string_view text);
  size_t size() const { return ends_.size(); }
  std::string_view operator[](size_t i) const {
    const size_t start = i ? ends_[i - 1] : 0;
    return std::string_view(bytes_).substr(start, ends_[i] - start);
  }
  // The texts, copied.
  std::vector<std::string> texts() const;

 private:
  std::string bytes_;
  std::vector<size_t> ends_;
};

// Segment texts, each with a dense id and what the terminals make of it.
// The texts sit in a few large blocks and are found through an open-
// addressing table of ids, so that a vocabulary's worth of them is a few
// allocations.
class SegmentTexts {
 public:
  static constexpr uint32_t kNone = ~uint32_t{0};
  explicit SegmentTexts(const grammar::SPG& grammar) : filter_(grammar), follow_(grammar) {}

  uint32_t id(std::string_view text);
  // The id of `text`, or kNone when it has none.
  uint32_t find(std::string_view text) const;
  std::string_view text(uint32_t id) const { return views_[id]; }
  // Whether some terminal scans the text as a segment that is not the
  // input's last (`last` false) or as the last one.
  bool scannable(uint32_t id, bool last) const {
    return ways_[id] & (last ? ScanFilter::kAtEnd : ScanFilter::kAnywhere);
  }
  uint8_t ways(uint32_t id) const { return ways_[id]; }
  // Texts of one class get the same answer from every terminal; kNone for
  // a text too large to classify.
  uint32_t kinds_class(uint32_t id) const { return kinds_[id]; }
  // The terminals (as TerminalFollow numbers them) that scan texts of a
  // class as a segment that is not the input's last (`last` false) or as
  // the last one; every terminal for kNone.
  uint64_t terminals(uint32_t kinds_class, bool last) const {
    return kinds_class < class_terminals_.size() ? class_terminals_[kinds_class][last ? 1 : 0] : TerminalFollow::kAll;
  }
  const TerminalFollow& follow() const { return follow_; }
  size_t size() const { return views_.size(); }
  // Forgets every text named after the first `n`; their ids are given out
  // again.
  void truncate(size_t n);

 private:
  static constexpr size_t kBlock = size_t{1} << 16;
  // The slot of `text` in table_: its id's, or the empty one to fill.
  size_t slot(std::string_view text, size_t hash) const;
  void grow_table();

  ScanFilter filter_;
  TerminalFollow follow_;
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
  };
  std::vector<Block> blocks_;            // the texts' bytes
  size_t block_used_ = 0;                // of the last block
  std::vector<std::string_view> views_;  // into blocks_
  std::vector<size_t> hashes_;
  std::vector<uint32_t> table_;  // ids, kNone where empty
  std::vector<uint8_t> ways_;
  std::vector<uint32_t> kinds_;
  std::unordered_map<std::string, uint32_t> classes_;
  std::vector<std::array<uint64_t, 2>> class_terminals_;  // per class: not last, last
};

// Whether what follows a delimiter is cut alike after any text: true when
// no special holds a delimiter (a word ends at one, and a special that
// holds none ends before it).
bool delimiters_restart_the_cut(const grammar::Tokenizer& tokenizer);

class VocabularyIndex {
 public:
  static constexpr uint32_t kNone = SegmentTexts::kNone;

  struct Candidate {
    uint32_t head_node = kNone;  // kNone: starts with a delimiter, or empty
    bool continues = false;      // a delimiter follows the head
    bool blank = false;          // empty, or delimiters only
    uint32_t first = 0;          // its segments after the head, in after()
    uint32_t count = 0;
    uint32_t bytes = 0;  // of those segments' texts
  };
  // The trie of the heads, in preorder: a node's subtree is the nodes from
  // it up to subtree_end, its children the first node after it and each
  // one's subtree_end after that.
  struct Node {
    uint32_t subtree_end = 0;
    uint32_t depth = 0;  // head bytes up to and including this node's
    // In by_head(): first those that end with the head, then those that
    // go on after a delimiter.
    uint32_t first_candidate = 0, candidate_count = 0, ending_count = 0;
    unsigned char byte = 0;
  };

  // Cuts every candidate of `vocab` with `tokenizer` (built), naming the
  // segment texts in `texts`. Candidates are cut only when
  // delimiters_restart_the_cut holds; cut() says whether they were.
  VocabularyIndex(const Vocabulary& vocab, const grammar::Tokenizer& tokenizer, SegmentTexts& texts);

  bool cut() const { return cut_; }
  const std::vector<Candidate>& candidates() const { return candidates_; }
  // Segment text ids after the heads (Candidate::first, count).
  const std::vector<uint32_t>& after() const { return after_; }
  const std::vector<Node>& nodes() const { return nodes_; }  // nodes()[0] is the root
  // Candidate numbers grouped by head node.
  const std::vector<uint32_t>& by_head() const { return by_head_; }
  // Candidates without a head: those that are not blank and whose segments
  // all scan (the last as the input's last), the only ones of them a mask
  // can accept, and the blank ones.
  const std::vector<uint32_t>& viable_unglued() const { return viable_unglued_; }
  const std::vector<uint32_t>& blank() const { return blank_; }
  // The viable unglued candidates in groups whose segments have the same
  // classes, with equal texts at equal places and none that a shape must
  // name by its text (leaf_may_differ, a space): tails that differ only
  // in those texts have one shape unless a mask compares one of them
  // (tail_shape). Each group is a range of grouped().
  // Its members' segments follow one another in after(), `segments` each,
  // from `after_first`.
  struct Group {
    uint32_t first = 0, count = 0;
    uint32_t after_first = 0, segments = 0;
  };
  const std::vector<Group>& groups() const { return groups_; }
  const std::vector<uint32_t>& grouped() const { return grouped_; }
  // Candidate::bytes of each entry of grouped().
  const std::vector<uint32_t>& grouped_bytes() const { return grouped_bytes_; }

 private:
  void group_unglued(const SegmentTexts& texts);

  bool cut_ = false;
  std::vector<Candidate> candidates_;
  std::vector<uint32_t> after_;
  std::vector<Node> nodes_;
  std::vector<uint32_t> by_head_;
  std::vector<uint32_t> viable_unglued_;
  std::vector<uint32_t> blank_;
  std::vector<Group> groups_;
  std::vector<uint32_t> grouped_;
  std::vector<uint32_t> grouped_bytes_;
};

}  // namespace tavrel::engine::synth
