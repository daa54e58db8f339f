// Range-list algebra for character classes: a sorted list of disjoint,
// non-adjacent inclusive ranges over Unicode scalar values (or over bytes),
// with union, negation, intersection, difference, symmetric difference and
// simple case folding. Ranges merge only when they overlap or touch as
// numbers; bounds are always scalar values, and negation steps over the
// surrogate block so no range ever ends inside it.
#pragma once

#include <cstdint>
#include <vector>

namespace tavrel::regex::parse {

struct ClassRange {
  uint32_t lo;
  uint32_t hi;
  bool operator==(const ClassRange&) const = default;
};

class ClassSet {
 public:
  // bytes: a byte class (bounds 0..0xFF) rather than a Unicode class.
  ClassSet() = default;
  explicit ClassSet(bool bytes) : bytes_(bytes) {}
  ClassSet(bool bytes, std::vector<ClassRange> ranges);

  bool is_bytes() const { return bytes_; }
  const std::vector<ClassRange>& ranges() const { return ranges_; }
  bool empty() const { return ranges_.empty(); }
  bool is_ascii() const { return ranges_.empty() || ranges_.back().hi <= 0x7F; }

  // Adds one range (bounds in any order are a caller error; lo <= hi).
  void push(uint32_t lo, uint32_t hi);
  void union_with(const ClassSet& other);
  void negate();
  void intersect(const ClassSet& other);
  void difference(const ClassSet& other);
  void symmetric_difference(const ClassSet& other);
  // Unicode: adds every simple case-folding partner of every member.
  // Bytes: adds the other case of ASCII letters.
  void case_fold_simple();

  bool operator==(const ClassSet&) const = default;

 private:
  void canonicalize();
  uint32_t max_value() const { return bytes_ ? 0xFF : 0x10FFFF; }
  uint32_t increment(uint32_t v) const;
  uint32_t decrement(uint32_t v) const;

  bool bytes_ = false;
  std::vector<ClassRange> ranges_;
};

}  // namespace tavrel::regex::parse
