// Interning by structural equality (the hash is cached per node, and
// equality stops at shared nodes), moves filled on first use.
#include "regex/derivative_cache.h"

#include "regex/compiled.h"
#include "regex/derivative_detail.h"
#include "regex/measure.h"
#include "regex/ops.h"
#include "regex/utf8.h"

namespace tavrel::regex {

namespace {

// Estimated bytes per counted node of a state tree, used only to charge new states against
// kCacheBudgetBytes in intern.
constexpr size_t kNodeBytes = 96;  // a node with its allocation overhead

}  // namespace

Regex fresh_copy(const Regex& r) {
  switch (r.kind()) {
    case Kind::Char: return Regex::chr(r.ch());
    case Kind::Range: return Regex::range(r.lo(), r.hi());
    case Kind::Concat: return Regex::cat(r.left(), r.right());
    case Kind::Union: return Regex::or_(r.left(), r.right());
    case Kind::Star: return Regex::star(r.child());
    default: return r;
  }
}

DerivativeCache::DerivativeCache(const Regex& r, const Alphabet& alphabet)
    : alphabet_(alphabet), start_tree_(ops::simplify(fresh_copy(r))) {}

void DerivativeCache::reset() {
  states_.clear();
  ids_.clear();
  next_.clear();
  accel_.clear();
  loops_.clear();
  start_ = kNone;
  bytes_ = 0;
  ++generation_;
}

// Cost is capped node count times kNodeBytes, plus one 4-byte move slot per class, plus 64
// overhead. For example, 10 nodes and 20 classes give 960 + 80 + 64 = 1104 bytes. The non-empty
// check means a lone state is always kept, even when it alone is over budget. A reset renumbers
// everything, so the new state becomes id 0.
uint32_t DerivativeCache::intern(const Regex& tree) {
  if (auto it = ids_.find(tree); it != ids_.end()) return it->second;
  const size_t cost = measure::tree_nodes_up_to(tree, kMaxStateNodes) * kNodeBytes + size_t{alphabet_.size()} * 4 + 64;
  if (bytes_ + cost > kCacheBudgetBytes && !states_.empty()) reset();
  bytes_ += cost;
  const uint32_t id = static_cast<uint32_t>(states_.size());
  states_.push_back(tree);
  ids_.emplace(tree, id);
  next_.resize(next_.size() + alphabet_.size(), -1);
  accel_.push_back(-1);
  return id;
}

// Marks every ASCII byte of class k as a self-loop of s, in a 256-byte table.
// simplified_derivative can then skip runs of those bytes without decoding. Only bytes below 0x80
// are marked, since each is a whole character in UTF-8.
void DerivativeCache::note_loop(uint32_t s, uint32_t k) {
  if (accel_[s] < 0) {
    accel_[s] = static_cast<int32_t>(loops_.size());
    loops_.emplace_back();
    loops_.back().fill(0);
    bytes_ += 256;
  }
  auto& loop = loops_[accel_[s]];
  for (uint32_t b = 0; b < 0x80; ++b)
    if (alphabet_.class_of(b) == k) loop[b] = 1;
}

std::optional<Regex> DerivativeCache::simplified_derivative(std::string_view text) {
  if (start_ == kNone) {
    // The start state is interned lazily on first use. An oversized start tree refuses every text.
    if (measure::tree_nodes_up_to(start_tree_, kMaxStateNodes) > kMaxStateNodes) return std::nullopt;
    start_ = intern(start_tree_);
  }
  const size_t classes = alphabet_.size();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  uint32_t s = start_;
  size_t pos = 0;
  // Stopping at Empty is exact, since every further derivative of Empty is Empty.
  while (pos < n && !states_[s].is(Kind::Empty)) {
    if (accel_[s] >= 0) {
      const auto& loop = loops_[accel_[s]];
      while (pos < n && loop[bytes[pos]]) ++pos;
      // Skipped bytes lead back to s, so reaching the end here leaves s as the answer.
      if (pos == n) break;
    }
    size_t len;
    const char32_t c = utf8::decode_fast(text, pos, len);
    pos += len;
    const uint32_t k = alphabet_.class_of(c);
    const int32_t known = next_[size_t{s} * classes + k];
    if (known >= 0) {
      s = static_cast<uint32_t>(known);
      continue;
    }
    Regex d = ops::detail::simplified_deriv(states_[s], c);
    if (measure::tree_nodes_up_to(d, kMaxStateNodes) > kMaxStateNodes) return std::nullopt;
    // intern may reset the cache, which makes s a stale id. The move is recorded only when the
    // generation is unchanged. t is valid either way.
    const uint64_t generation = generation_;
    const uint32_t t = intern(d);
    if (generation == generation_) {
      next_[size_t{s} * classes + k] = static_cast<int32_t>(t);
      if (t == s) note_loop(s, k);
    }
    s = t;
  }
  return states_[s];
}

}  // namespace tavrel::regex
