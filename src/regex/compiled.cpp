// The class-labelled automaton and its lazily determinized cache.
//
// States of the automaton that cannot reach the accepting state are found
// once, after building, and moves into them (or on sets that hold no scalar
// value) are dropped. A cached state is then identified by the automaton
// states in it that still have moves plus whether it accepts, and its
// language is empty exactly when both are absent.
#include "regex/compiled.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include "regex/alphabet.h"
#include "regex/cache_slot.h"
#include "regex/derivative_cache.h"
#include "regex/utf8.h"

namespace tavrel::regex {

namespace {

// A set a move reads: one Char or Range leaf, or a whole class node (its
// merged intervals, copied: the automaton holds no node of its tree, so a
// root that owns it is never part of a cycle).
struct Label {
  // lo and hi serve a Char or Range leaf. ranges serves a class node, sorted by start and
  // disjoint, which the search in contains relies on.
  char32_t lo = 0, hi = 0;
  std::vector<std::pair<char32_t, char32_t>> ranges;
  bool is_node = false;

  bool contains(char32_t c) const {
    if (!is_node) return lo <= c && c <= hi;
    // upper_bound finds the first range starting after c, so only the range before it can hold c.
    // For ranges {[a,f],[x,z]} and c = 'g', it stops at [x,z], and 'g' > 'f' gives false.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                               [](char32_t x, const std::pair<char32_t, char32_t>& iv) { return x < iv.first; });
    return it != ranges.begin() && c <= std::prev(it)->second;
  }
};

struct Move {
  uint32_t label;
  uint32_t target;
};

// The test asks whether [lo,hi] holds any scalar value. [D800,DFFF] fails because it lies wholly
// in the surrogates. [DFFF,E000] passes because it reaches E000. [110000,110005] fails because it
// lies past U+10FFFF.
bool holds_scalar(char32_t lo, char32_t hi) {
  if (lo > hi) return false;
  return lo < 0xD800 || (hi >= 0xE000 && lo <= 0x10FFFF);
}

// kNone marks an empty hash slot or a start state not yet built. kUnknown marks an unfilled
// transition or a state whose loop bytes are not yet recorded.
constexpr uint32_t kNone = UINT32_MAX;
constexpr int32_t kUnknown = -1;

// A cached state with neither flag set has an empty language, and run stops on it.
enum : uint8_t { kAccepting = 1, kHasMoves = 2 };

// This hash combiner folds one value into h. It feeds the open-addressing table of cached states.
uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 29;
  return h;
}

// The automaton: immutable once built, read by every cache of the value.
struct Automaton {
  std::vector<Label> labels;
  // The alphabet starts empty and is replaced once every label is known.
  Alphabet alphabet{std::vector<Alphabet::Piece>{}};
  uint32_t classes = 0;
  uint32_t num_states = 0;
  uint32_t start_state = 0, accept_state = 0;
  // eps_begin and eps give each state's epsilon edges as a slice, eps[eps_begin[s],
  // eps_begin[s+1]). move_begin and moves are laid out the same way.
  std::vector<uint32_t> eps_begin, eps;
  std::vector<uint32_t> move_begin;
  std::vector<Move> moves;  // only nonempty labels into live states
  // kind_exact is false when some label holds no scalar value. prefix_kind then declines to
  // answer.
  bool kind_exact = true;

  void build(const Regex& r);
};

// The deterministic states reached so far, with their moves filled on
// first use. One call at a time runs on a cache (CacheSlot).
class DfaCache {
 public:
  // The mark arrays are sized once, by automaton states and labels, and reused by every closure
  // and compute.
  explicit DfaCache(const Automaton& a)
      : a_(a), mark_(a.num_states, 0), label_mark_(a.labels.size(), 0), label_hit_(a.labels.size(), 0) {}

  // Runs over text, calling on(count, flags) after the start and at least
  // at the end of every stretch spent in one state; stops early at a state
  // whose language is empty. Returns the last state's flags.
  template <class On>
  uint8_t run(std::string_view text, On&& on);

 private:
  void reset();
  uint32_t intern(const std::vector<uint32_t>& key, bool accepting);
  uint32_t closure_state(const std::vector<uint32_t>& seeds);
  uint32_t start() {
    // The start state is built on first use. reset sets it back to kNone, so it is rebuilt after
    // the cache is cleared.
    if (start_ == kNone) start_ = closure_state({a_.start_state});
    return start_;
  }
  uint32_t compute(uint32_t s, uint32_t k);
  uint32_t step(uint32_t s, uint32_t k) {
    // A negative entry is a transition not yet computed. The dead state's row is pre-filled, so a
    // step from it never computes.
    const int32_t t = next_[size_t{s} * a_.classes + k];
    return t >= 0 ? static_cast<uint32_t>(t) : compute(s, k);
  }
  void note_loop(uint32_t s, uint32_t k);

  const Automaton& a_;
  std::vector<int32_t> next_;  // state * classes + class
  std::vector<uint8_t> flags_;
  std::vector<int32_t> accel_;                   // per state: index into loops_, or kUnknown
  std::vector<std::array<uint8_t, 256>> loops_;  // bytes that keep the state (ASCII only)
  // keys_ holds, for each cached state, its sorted automaton states that have moves. The state's
  // slice runs from key_begin_[id] to key_begin_[id+1].
  std::vector<uint32_t> keys_, key_begin_{0};
  std::vector<uint64_t> hashes_;
  // An open-addressing table of state ids. Its size is always a power of two, so a mask replaces
  // the modulo.
  std::vector<uint32_t> table_ = std::vector<uint32_t>(64, kNone);
  uint32_t start_ = kNone;
  // bytes_ is an estimated footprint, checked against kCacheBudgetBytes when a new state is
  // interned.
  size_t bytes_ = 0;
  uint64_t generation_ = 0;  // bumped by every reset
  // scratch
  std::vector<uint32_t> mark_, label_mark_;
  std::vector<uint8_t> label_hit_;
  uint32_t stamp_ = 0, label_stamp_ = 0;
  std::vector<uint32_t> stack_, important_, targets_;
};

// The automaton is built Thompson-style with an explicit frame stack, so deep expressions do not
// recurse. ret always holds the exit state of the subexpression that finished last.
void Automaton::build(const Regex& root) {
  std::unordered_map<uint64_t, uint32_t> leaf_ids;
  std::unordered_map<const void*, uint32_t> node_ids;
  // Labels are shared. Leaves are keyed by (lo << 32) | hi, so Char 'a' and Range a-a get the same
  // key 0x0000006100000061. Class nodes are keyed by node identity.
  auto label_of = [&](const Regex& n) -> uint32_t {
    if (n.is(Kind::Char) || n.is(Kind::Range)) {
      const char32_t lo = n.is(Kind::Char) ? n.ch() : n.lo(), hi = n.is(Kind::Char) ? n.ch() : n.hi();
      auto [it, fresh] = leaf_ids.emplace((uint64_t{lo} << 32) | hi, static_cast<uint32_t>(labels.size()));
      if (fresh) labels.push_back({lo, hi, {}, false});
      return it->second;
    }
    auto [it, fresh] = node_ids.emplace(n.node_id(), static_cast<uint32_t>(labels.size()));
    if (fresh) labels.push_back({0, 0, n.class_ranges(), true});
    return it->second;
  };

  std::vector<std::pair<uint32_t, uint32_t>> eps_edges;
  std::vector<std::pair<uint32_t, Move>> move_edges;
  uint32_t n_states = 0;
  auto add_state = [&] { return n_states++; };

  // stage records which children are done. saved keeps the left exit of a Union or the loop state
  // of a Star.
  struct Frame {
    const Regex* node;
    uint32_t entry;
    uint8_t stage;
    uint32_t saved;
  };
  start_state = add_state();
  std::vector<Frame> frames{{&root, start_state, 0, 0}};
  uint32_t ret = start_state;
  while (!frames.empty()) {
    Frame& f = frames.back();
    const Regex& n = *f.node;
    const uint32_t entry = f.entry;
    // Every class, whether Char, Range or class node, is a single labelled move from the entry to
    // a new exit state.
    if (n.is_class()) {
      ret = add_state();
      move_edges.push_back({entry, {label_of(n), ret}});
      frames.pop_back();
      continue;
    }
    switch (n.kind()) {
      case Kind::Empty:
        // Empty gets a fresh exit state that no edge reaches, so nothing through it can accept.
        ret = add_state();
        frames.pop_back();
        break;
      case Kind::Epsilon:
        // Epsilon adds no state: its exit is its entry.
        ret = entry;
        frames.pop_back();
        break;
      case Kind::Concat:
        if (f.stage == 0) {
          f.stage = 1;
          frames.push_back({&n.left(), entry, 0, 0});
        } else if (f.stage == 1) {
          f.stage = 2;
          // The right side starts where the left ended (ret). Its exit, left in ret, becomes the
          // Concat's exit.
          frames.push_back({&n.right(), ret, 0, 0});
        } else {
          frames.pop_back();
        }
        break;
      case Kind::Union:
        if (f.stage == 0) {
          f.stage = 1;
          frames.push_back({&n.left(), entry, 0, 0});
        } else if (f.stage == 1) {
          f.stage = 2;
          // The left exit is kept here because running the right branch overwrites ret.
          f.saved = ret;
          frames.push_back({&n.right(), entry, 0, 0});
        } else {
          const uint32_t left_exit = f.saved, join = add_state();
          eps_edges.push_back({left_exit, join});
          eps_edges.push_back({ret, join});
          ret = join;
          frames.pop_back();
        }
        break;
      case Kind::Star:
        if (f.stage == 0) {
          // The entry reaches the loop state by epsilon, and the loop state is also the exit. Zero
          // iterations therefore match, and each child pass returns to the loop.
          const uint32_t loop = add_state();
          eps_edges.push_back({entry, loop});
          f.stage = 1;
          f.saved = loop;
          frames.push_back({&n.child(), loop, 0, 0});
        } else {
          eps_edges.push_back({ret, f.saved});
          ret = f.saved;
          frames.pop_back();
        }
        break;
      default:  // Char and Range are classes
        frames.pop_back();
        break;
    }
  }
  num_states = n_states;
  // The accepting state is the root's exit.
  accept_state = ret;

  // Alphabet over every label's intervals; labels with no scalar value
  // make structure and language disagree.
  std::vector<Alphabet::Piece> pieces;
  std::vector<uint8_t> nonempty(labels.size(), 0);
  for (uint32_t i = 0; i < labels.size(); ++i) {
    const Label& l = labels[i];
    if (!l.is_node) {
      // Only well-formed leaf intervals are given to the Alphabet, which requires lo <= hi.
      if (l.lo <= l.hi) pieces.push_back({i, l.lo, l.hi});
      nonempty[i] = holds_scalar(l.lo, l.hi);
      continue;
    }
    for (const auto& [lo, hi] : l.ranges) {
      pieces.push_back({i, lo, hi});
      if (holds_scalar(lo, hi)) nonempty[i] = 1;
    }
  }
  // kind_exact becomes false if any one label is empty.
  for (uint8_t ne : nonempty) kind_exact = kind_exact && ne;
  alphabet = Alphabet(pieces);
  classes = alphabet.size();

  // Live states: those from which the accepting state is reachable.
  std::vector<uint32_t> rev_begin(n_states + 1, 0), rev;
  auto live_edge = [&](const Move& m) { return nonempty[m.label] != 0; };
  // The reverse edges are built by counting predecessors at index to+1, then taking prefix sums
  // into start offsets. Only moves whose label holds a scalar value are counted.
  for (const auto& [from, to] : eps_edges) ++rev_begin[to + 1];
  for (const auto& [from, m] : move_edges)
    if (live_edge(m)) ++rev_begin[m.target + 1];
  for (uint32_t s = 0; s < n_states; ++s) rev_begin[s + 1] += rev_begin[s];
  rev.resize(rev_begin[n_states]);
  {
    // fill starts as each state's start offset and advances as edges are written.
    std::vector<uint32_t> fill(rev_begin.begin(), rev_begin.end() - 1);
    for (const auto& [from, to] : eps_edges) rev[fill[to]++] = from;
    for (const auto& [from, m] : move_edges)
      if (live_edge(m)) rev[fill[m.target]++] = from;
  }
  std::vector<uint8_t> live(n_states, 0);
  // A backward search from the accepting state marks every state that can still reach it.
  std::vector<uint32_t> stack{accept_state};
  live[accept_state] = 1;
  while (!stack.empty()) {
    const uint32_t s = stack.back();
    stack.pop_back();
    for (uint32_t i = rev_begin[s]; i < rev_begin[s + 1]; ++i) {
      if (!live[rev[i]]) {
        live[rev[i]] = 1;
        stack.push_back(rev[i]);
      }
    }
  }

  // Flat per-state slices, keeping only moves that can still lead to a match.
  eps_begin.assign(n_states + 1, 0);
  move_begin.assign(n_states + 1, 0);
  // All epsilon edges are kept. A move is kept only when its label holds a scalar value and it
  // leads to a live state, so a state with moves always has some continuation that matches.
  for (const auto& [from, to] : eps_edges) ++eps_begin[from + 1];
  for (const auto& [from, m] : move_edges)
    if (live_edge(m) && live[m.target]) ++move_begin[from + 1];
  for (uint32_t s = 0; s < n_states; ++s) {
    eps_begin[s + 1] += eps_begin[s];
    move_begin[s + 1] += move_begin[s];
  }
  eps.resize(eps_begin[n_states]);
  moves.resize(move_begin[n_states]);
  std::vector<uint32_t> fe(eps_begin.begin(), eps_begin.end() - 1), fm(move_begin.begin(), move_begin.end() - 1);
  for (const auto& [from, to] : eps_edges) eps[fe[from]++] = to;
  for (const auto& [from, m] : move_edges)
    if (live_edge(m) && live[m.target]) moves[fm[from]++] = m;
}

// Every cached state and transition is dropped. Bumping generation_ tells a compute in progress
// that its row index no longer exists.
void DfaCache::reset() {
  next_.clear();
  flags_.clear();
  accel_.clear();
  loops_.clear();
  keys_.clear();
  key_begin_.assign(1, 0);
  hashes_.clear();
  table_.assign(64, kNone);
  start_ = kNone;
  bytes_ = 0;
  ++generation_;
}

uint32_t DfaCache::intern(const std::vector<uint32_t>& key, bool accepting) {
  // The hash covers the key's length, each state and the accepting bit. A key with the same states
  // but a different accepting bit is a different state.
  uint64_t h = mix(0x51ED2701ULL, key.size());
  for (uint32_t v : key) h = mix(h, v);
  h = mix(h, accepting);
  const auto find = [&]() -> std::pair<size_t, uint32_t> {
    const size_t mask = table_.size() - 1;
    size_t slot = h & mask;
    while (table_[slot] != kNone) {
      const uint32_t id = table_[slot];
      // A slot matches only when the hash, the accepting bit and the full key slice are all equal.
      if (hashes_[id] == h && ((flags_[id] & kAccepting) != 0) == accepting &&
          std::equal(key.begin(), key.end(), keys_.begin() + key_begin_[id], keys_.begin() + key_begin_[id + 1]))
        return {slot, id};
      slot = (slot + 1) & mask;
    }
    return {slot, kNone};
  };
  auto [slot, found] = find();
  if (found != kNone) return found;
  // The estimate is one 4-byte entry per class for the row, 4 bytes per key state and 32 bytes of
  // overhead. With 10 classes and a 3-state key that is 40 + 12 + 32 = 84 bytes.
  const size_t cost = size_t{a_.classes} * 4 + key.size() * 4 + 32;
  // Over budget, the whole cache is cleared and the slot is found again in the fresh table. The
  // check on flags_ lets a first state be interned even when it alone exceeds the budget.
  if (bytes_ + cost > kCacheBudgetBytes && !flags_.empty()) {
    reset();
    slot = find().first;
  }
  bytes_ += cost;
  const uint32_t id = static_cast<uint32_t>(flags_.size());
  keys_.insert(keys_.end(), key.begin(), key.end());
  key_begin_.push_back(static_cast<uint32_t>(keys_.size()));
  hashes_.push_back(h);
  // Keys hold only states with moves, so a non-empty key means the state has a way forward.
  flags_.push_back(static_cast<uint8_t>((accepting ? kAccepting : 0) | (key.empty() ? 0 : kHasMoves)));
  accel_.push_back(kUnknown);
  next_.resize(next_.size() + a_.classes, kUnknown);
  table_[slot] = id;
  // Load is kept at or below one half by rehashing every id into a table of twice the size.
  if (flags_.size() * 2 > table_.size()) {
    table_.assign(table_.size() * 2, kNone);
    const size_t mask = table_.size() - 1;
    for (uint32_t i = 0; i < flags_.size(); ++i) {
      size_t s = hashes_[i] & mask;
      while (table_[s] != kNone) s = (s + 1) & mask;
      table_[s] = i;
    }
    bytes_ += table_.size() * 2;  // the table's growth, amortized
  }
  if (key.empty() && !accepting) {
    // The empty language stays empty on every character.
    std::fill(next_.end() - a_.classes, next_.end(), static_cast<int32_t>(id));
  }
  return id;
}

uint32_t DfaCache::closure_state(const std::vector<uint32_t>& seeds) {
  // Marks compare against a rising stamp, so nothing needs clearing between calls. Only when the
  // counter wraps to 0 are the marks cleared.
  if (++stamp_ == 0) {
    std::fill(mark_.begin(), mark_.end(), 0);
    stamp_ = 1;
  }
  stack_.clear();
  important_.clear();
  bool accepting = false;
  for (uint32_t s : seeds) {
    if (mark_[s] == stamp_) continue;
    mark_[s] = stamp_;
    stack_.push_back(s);
  }
  while (!stack_.empty()) {
    const uint32_t s = stack_.back();
    stack_.pop_back();
    // Only states with outgoing moves go into the key. Pure epsilon waypoints do not affect later
    // steps and would split equal states.
    if (a_.move_begin[s] != a_.move_begin[s + 1]) important_.push_back(s);
    if (s == a_.accept_state) accepting = true;
    for (uint32_t i = a_.eps_begin[s]; i < a_.eps_begin[s + 1]; ++i) {
      const uint32_t t = a_.eps[i];
      if (mark_[t] == stamp_) continue;
      mark_[t] = stamp_;
      stack_.push_back(t);
    }
  }
  // Sorting makes the key canonical, so the same set of states always interns to the same id.
  std::sort(important_.begin(), important_.end());
  return intern(important_, accepting);
}

uint32_t DfaCache::compute(uint32_t s, uint32_t k) {
  // One representative character stands for the whole class k. Every character of a class lies in
  // exactly the same labels.
  const char32_t rep = a_.alphabet.representative(k);
  if (++label_stamp_ == 0) {
    std::fill(label_mark_.begin(), label_mark_.end(), 0);
    label_stamp_ = 1;
  }
  targets_.clear();
  for (uint32_t i = key_begin_[s]; i < key_begin_[s + 1]; ++i) {
    const uint32_t q = keys_[i];
    for (uint32_t j = a_.move_begin[q]; j < a_.move_begin[q + 1]; ++j) {
      const Move& m = a_.moves[j];
      // Each label is tested against the representative at most once per compute, however many
      // moves share it.
      if (label_mark_[m.label] != label_stamp_) {
        label_mark_[m.label] = label_stamp_;
        label_hit_[m.label] = a_.labels[m.label].contains(rep);
      }
      if (label_hit_[m.label]) targets_.push_back(m.target);
    }
  }
  // closure_state may clear the cache; s's row is then gone too.
  const uint64_t generation = generation_;
  const uint32_t t = closure_state(targets_);
  // The result is recorded only when no reset happened during the closure. Otherwise s no longer
  // names this state, and its row is gone.
  if (generation_ == generation) {
    next_[size_t{s} * a_.classes + k] = static_cast<int32_t>(t);
    if (t == s) note_loop(s, k);
  }
  return t;
}

void DfaCache::note_loop(uint32_t s, uint32_t k) {
  // Loop bytes are recorded only for self-loops. A state's table is allocated once and then gains
  // the ASCII bytes of each class found to loop.
  if (accel_[s] == kUnknown) {
    accel_[s] = static_cast<int32_t>(loops_.size());
    loops_.emplace_back();
    loops_.back().fill(0);
    bytes_ += 256;
  }
  auto& loop = loops_[accel_[s]];
  // Only bytes below 0x80 are marked. Multi-byte UTF-8 is always decoded, so a continuation byte
  // never counts as a character.
  for (uint32_t b = 0; b < 0x80; ++b)
    if (a_.alphabet.class_of(b) == k) loop[b] = 1;
}

template <class On>
uint8_t DfaCache::run(std::string_view text, On&& on) {
  uint32_t s = start();
  size_t count = 0;
  // on is called once before any input, with count 0, so an empty prefix can be reported.
  on(count, flags_[s]);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t pos = 0;
  while (pos < n) {
    // Both flags clear means an empty language. No extension can match, so 0 is returned at once.
    if (flags_[s] == 0) return 0;  // empty language: no match from here
    if (accel_[s] >= 0) {
      const auto& loop = loops_[accel_[s]];
      size_t q = pos;
      while (q < n && loop[bytes[q]]) ++q;
      if (q != pos) {
        count += q - pos;
        pos = q;
        on(count, flags_[s]);
        continue;
      }
    }
    size_t len;
    const char32_t ch = utf8::decode_fast(text, pos, len);
    s = step(s, a_.alphabet.class_of(ch));
    pos += len;
    // count is in characters, not bytes, and on reports the state reached after each one.
    on(++count, flags_[s]);
  }
  return flags_[s];
}

}  // namespace

// A compiled value holds one immutable automaton shared by every DFA cache. The DFA caches and the
// derivative caches each park in their own slot.
struct Compiled::Impl {
  Automaton automaton;
  Regex source;  // a fresh copy of the root, for the derivative caches
  CacheSlot<DfaCache> dfa;
  CacheSlot<DerivativeCache> derivs;

  // f(cache) on a DFA cache of this value.
  template <class F>
  auto with_dfa(F&& f) {
    return dfa.use([&] { return std::make_unique<DfaCache>(automaton); }, std::forward<F>(f));
  }
};

Compiled::Compiled(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Compiled::~Compiled() = default;

std::unique_ptr<Compiled> Compiled::build(const Regex& r) {
  // An expression heavier than kMaxAutomatonWeight is not compiled, and build returns null.
  if (r.automaton_weight() > kMaxAutomatonWeight) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->automaton.build(r);
  impl->source = fresh_copy(r);
  return std::unique_ptr<Compiled>(new Compiled(std::move(impl)));
}

bool Compiled::matches(std::string_view text) const {
  // A match needs the final state to accept. An early stop on the empty language returns 0, which
  // gives false.
  const uint8_t flags = impl_->with_dfa([&](DfaCache& c) { return c.run(text, [](size_t, uint8_t) {}); });
  return (flags & kAccepting) != 0;
}

std::optional<size_t> Compiled::match_len(std::string_view text) const {
  return impl_->with_dfa([&](DfaCache& c) {
    std::optional<size_t> best;
    // This records the latest accepting count, which is the longest matching prefix in characters.
    // A skipped stretch reports only its end, and since the state and flags are unchanged along
    // it, that end is the longest point.
    c.run(text, [&](size_t count, uint8_t flags) {
      if (flags & kAccepting) best = count;
    });
    return best;
  });
}

std::optional<ops::PrefixStatus::Kind> Compiled::prefix_kind(std::string_view text) const {
  using K = ops::PrefixStatus::Kind;
  if (!impl_->automaton.kind_exact) return std::nullopt;
  const uint8_t flags = impl_->with_dfa([&](DfaCache& c) { return c.run(text, [](size_t, uint8_t) {}); });
  // Without moves, the text is either complete (accepting) or unmatchable. With moves, accepting
  // gives Extensible and otherwise Prefix; moves only lead to live states, so more input can
  // always still match.
  if (!(flags & kHasMoves)) return flags & kAccepting ? K::Complete : K::NoMatch;
  return flags & kAccepting ? K::Extensible : K::Prefix;
}

std::optional<Regex> Compiled::simplified_derivative(std::string_view text) const {
  // Derivatives run on their own cache kind, built from the copied source and the automaton's
  // class alphabet.
  return impl_->derivs.use([&] { return std::make_unique<DerivativeCache>(impl_->source, impl_->automaton.alphabet); },
                           [&](DerivativeCache& c) { return c.simplified_derivative(text); });
}

// The number of character classes, as the automaton's alphabet computed it.
uint32_t Compiled::alphabet_size() const { return impl_->automaton.classes; }

}  // namespace tavrel::regex
