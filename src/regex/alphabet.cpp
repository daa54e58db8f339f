// Classes from the sets' boundaries: the alphabet is cut at every interval
// end, each elementary interval gets the signature of the sets covering it
// (a 128-bit xor of per-set keys, accumulated along the boundaries), and
// intervals with equal signatures form one class.
#include "regex/alphabet.h"

#include <algorithm>
#include <unordered_map>

namespace tavrel::regex {

namespace {

constexpr char32_t kSurrogateLo = 0xD800, kSurrogateEnd = 0xE000, kEnd = 0x110000;

uint64_t splitmix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

struct Sig {
  uint64_t a = 0, b = 0;
  bool operator==(const Sig&) const = default;
};

struct SigHash {
  size_t operator()(const Sig& s) const { return static_cast<size_t>(s.a ^ (s.b * 0x9E3779B97F4A7C15ULL)); }
};

bool is_scalar(char32_t c) { return c < kSurrogateLo || (c >= kSurrogateEnd && c < kEnd); }

}  // namespace

Alphabet::Alphabet(const std::vector<Piece>& pieces) {
  starts_ = {0, kSurrogateLo, kSurrogateEnd, kEnd};
  for (const Piece& p : pieces) {
    if (p.lo < kEnd) starts_.push_back(p.lo);
    if (p.hi < kEnd) starts_.push_back(p.hi + 1);
  }
  std::sort(starts_.begin(), starts_.end());
  starts_.erase(std::unique(starts_.begin(), starts_.end()), starts_.end());
  auto index = [&](char32_t c) {
    return static_cast<size_t>(std::lower_bound(starts_.begin(), starts_.end(), c) - starts_.begin());
  };
  std::vector<Sig> toggles(starts_.size() + 1);
  for (const Piece& p : pieces) {
    if (p.lo >= kEnd || p.lo > p.hi) continue;
    const Sig key{splitmix(2 * uint64_t{p.set}), splitmix(2 * uint64_t{p.set} + 1)};
    const uint64_t end = uint64_t{p.hi} + 1;
    for (size_t i : {index(p.lo), index(end >= kEnd ? kEnd : static_cast<char32_t>(end))}) {
      toggles[i].a ^= key.a;
      toggles[i].b ^= key.b;
    }
  }
  // The last elementary interval starts at U+110000 and is never read.
  interval_.assign(starts_.size(), 0);
  std::unordered_map<Sig, uint32_t, SigHash> ids;
  Sig cur;
  for (size_t i = 0; i + 1 < starts_.size(); ++i) {
    cur.a ^= toggles[i].a;
    cur.b ^= toggles[i].b;
    if (!is_scalar(starts_[i])) continue;  // surrogates are never read
    auto [it, fresh] = ids.emplace(cur, static_cast<uint32_t>(rep_.size()));
    if (fresh) rep_.push_back(starts_[i]);
    interval_[i] = it->second;
  }
  // ASCII: each elementary interval below 0x80 in turn (class_of_wide per
  // character would search the boundaries 128 times).
  for (size_t i = 0; i + 1 < starts_.size() && starts_[i] < 0x80; ++i) {
    const char32_t end = std::min<char32_t>(starts_[i + 1], 0x80);
    for (char32_t c = starts_[i]; c < end; ++c) ascii_[c] = interval_[i];
  }
}

uint32_t Alphabet::class_of_wide(char32_t c) const {
  auto it = std::upper_bound(starts_.begin(), starts_.end(), c);
  return interval_[static_cast<size_t>(it - starts_.begin()) - 1];
}

}  // namespace tavrel::regex
