// Range-list algebra. Every operation leaves the list canonical: sorted,
// disjoint and merged where ranges overlap or touch numerically.
#include "regex/parse/class_set.h"

#include <algorithm>

#include "regex/parse/unicode_data.h"

namespace tavrel::regex::parse {

// The given ranges may arrive unsorted, overlapping or touching; they are canonicalized at once,
// so {5,9}, {1,3}, {4,4} is stored as the single range {1,9}.
ClassSet::ClassSet(bool bytes, std::vector<ClassRange> ranges) : bytes_(bytes), ranges_(std::move(ranges)) {
  canonicalize();
}

void ClassSet::canonicalize() {
  // Zero or one range is already canonical, so the sort and the copy are skipped.
  if (ranges_.size() <= 1) return;
  // Sorting by start, then by end, puts every range that can merge with the last kept one right
  // after it.
  std::sort(ranges_.begin(), ranges_.end(),
            [](const ClassRange& a, const ClassRange& b) { return a.lo != b.lo ? a.lo < b.lo : a.hi < b.hi; });
  std::vector<ClassRange> out;
  out.reserve(ranges_.size());
  for (const ClassRange& r : ranges_) {
    // A range merges when it starts no later than one past the kept end, that is when it overlaps
    // or touches: {1,3} then {4,6} gives {1,6}. The sum is taken in 64 bits so hi + 1 cannot wrap.
    // U+D7FF and U+E000 are not numerically adjacent, so they stay apart.
    if (!out.empty() && uint64_t{r.lo} <= uint64_t{out.back().hi} + 1) {
      out.back().hi = std::max(out.back().hi, r.hi);
    } else {
      out.push_back(r);
    }
  }
  ranges_ = std::move(out);
}

uint32_t ClassSet::increment(uint32_t v) const {
  // In a Unicode class the step after U+D7FF is U+E000, skipping the surrogates; byte classes step
  // by one.
  if (!bytes_ && v == 0xD7FF) return 0xE000;
  return v + 1;
}

uint32_t ClassSet::decrement(uint32_t v) const {
  if (!bytes_ && v == 0xE000) return 0xD7FF;
  return v - 1;
}

void ClassSet::push(uint32_t lo, uint32_t hi) {
  ranges_.push_back({lo, hi});
  canonicalize();
}

void ClassSet::union_with(const ClassSet& other) {
  ranges_.insert(ranges_.end(), other.ranges_.begin(), other.ranges_.end());
  canonicalize();
}

// A gap whose ends cross (between a range ending at U+D7FF and one starting
// at U+E000, both sides stepping over the surrogates) holds no scalar value
// and is skipped rather than kept reversed.
void ClassSet::negate() {
  std::vector<ClassRange> out;
  // The complement of nothing is every value up to 0xFF or U+10FFFF.
  if (ranges_.empty()) {
    out.push_back({0, max_value()});
    ranges_ = std::move(out);
    return;
  }
  // The gap before the first range, if the list does not start at 0.
  if (ranges_[0].lo > 0) out.push_back({0, decrement(ranges_[0].lo)});
  for (size_t i = 1; i < ranges_.size(); ++i) {
    // Each gap lies strictly between two neighbours: with A..Z and a..z the gap is 0x5B..0x60.
    uint32_t lo = increment(ranges_[i - 1].hi);
    uint32_t hi = decrement(ranges_[i].lo);
    if (lo <= hi) out.push_back({lo, hi});
  }
  // The gap after the last range, if it stops short of the maximum.
  if (ranges_.back().hi < max_value()) out.push_back({increment(ranges_.back().hi), max_value()});
  ranges_ = std::move(out);
}

void ClassSet::intersect(const ClassSet& other) {
  if (ranges_.empty()) return;
  if (other.ranges_.empty()) {
    ranges_.clear();
    return;
  }
  std::vector<ClassRange> out;
  size_t a = 0, b = 0;
  // Both lists are sorted, so one forward pass suffices: the overlap of the current pair, if any,
  // is kept, and the range ending first is dropped, since it cannot reach the other list's later
  // ranges.
  while (a < ranges_.size() && b < other.ranges_.size()) {
    uint32_t lo = std::max(ranges_[a].lo, other.ranges_[b].lo);
    uint32_t hi = std::min(ranges_[a].hi, other.ranges_[b].hi);
    if (lo <= hi) out.push_back({lo, hi});
    if (ranges_[a].hi < other.ranges_[b].hi) ++a;
    else ++b;
  }
  ranges_ = std::move(out);
}

void ClassSet::difference(const ClassSet& other) {
  // Nothing to remove from, or nothing to remove.
  if (ranges_.empty() || other.ranges_.empty()) return;
  std::vector<ClassRange> out;
  size_t b = 0;
  for (const ClassRange& r0 : ranges_) {
    ClassRange r = r0;
    bool alive = true;
    while (b < other.ranges_.size() && other.ranges_[b].hi < r.lo) ++b;
    // k is local because the last subtrahend range touching r may reach into the next r too.
    size_t k = b;
    while (alive && k < other.ranges_.size() && other.ranges_[k].lo <= r.hi) {
      const ClassRange& o = other.ranges_[k];
      // The part of r before o survives; then r shrinks to what follows o, or dies when o covers
      // its end. r = {1,10} minus {3,4}, {8,12} gives {1,2} and {5,7}.
      if (o.lo > r.lo) out.push_back({r.lo, decrement(o.lo)});
      if (o.hi < r.hi) {
        r.lo = increment(o.hi);
        ++k;
      } else {
        alive = false;
      }
    }
    if (alive) out.push_back(r);
  }
  ranges_ = std::move(out);
}

void ClassSet::symmetric_difference(const ClassSet& other) {
  // The copy is taken before union_with changes this set; the result is (A ∪ B) minus (A ∩ B).
  ClassSet both = *this;
  both.intersect(other);
  union_with(other);
  difference(both);
}

void ClassSet::case_fold_simple() {
  if (bytes_) {
    std::vector<ClassRange> extra;
    for (const ClassRange& r : ranges_) {
      // Only the part of each range inside a..z or A..Z gains a partner, shifted by 32: 0x5B..'c'
      // adds A..C and nothing for upper case.
      uint32_t lo = std::max<uint32_t>(r.lo, 'a'), hi = std::min<uint32_t>(r.hi, 'z');
      if (lo <= hi) extra.push_back({lo - 32, hi - 32});
      lo = std::max<uint32_t>(r.lo, 'A');
      hi = std::min<uint32_t>(r.hi, 'Z');
      if (lo <= hi) extra.push_back({lo + 32, hi + 32});
    }
    ranges_.insert(ranges_.end(), extra.begin(), extra.end());
    canonicalize();
    return;
  }
  std::vector<ClassRange> extra;
  for (const ClassRange& r : ranges_) {
    // Each fold partner is added as a one-value range; canonicalize then merges them with the
    // rest.
    unicode::for_each_fold_partner(r.lo, r.hi, [&](uint32_t c) { extra.push_back({c, c}); });
  }
  if (extra.empty()) return;
  ranges_.insert(ranges_.end(), extra.begin(), extra.end());
  canonicalize();
}

}  // namespace tavrel::regex::parse
