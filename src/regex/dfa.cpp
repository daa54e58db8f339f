// Subset construction over character intervals, the product automaton and
// the intersection test.
#include "regex/dfa.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "regex/first_chars.h"
#include "regex/reference.h"

namespace tavrel::regex::dfa {

namespace {

// Mixed into the hash of accepting sets, so equal keys with different acceptance hash apart.
constexpr uint32_t kAcceptMark = UINT32_MAX;

// Folds v into h and scrambles the bits with shift, xor and multiply rounds. It serves only the
// open-addressed table of Powerset.
uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 29;
  return h;
}

uint64_t hash_key(std::span<const uint32_t> key, bool accepting) {
  uint64_t h = mix(0x51ED2701ULL, key.size());
  for (uint32_t v : key) h = mix(h, v);
  return mix(h, accepting ? kAcceptMark : 0);
}

// The move on c among sorted disjoint edges, or Powerset::kNone.
StateId find_move(std::span<const Edge> edges, char32_t c) {
  // upper_bound finds the first edge starting after c, so only the edge before it can hold c. With
  // edges [a-c] and [x-z], 'b' steps back to [a-c] and hits. 'm' steps back to [a-c] but m > c, so
  // the result is kNone.
  auto it = std::upper_bound(edges.begin(), edges.end(), c, [](char32_t x, const Edge& e) { return x < e.lo; });
  if (it == edges.begin()) return Powerset::kNone;
  --it;
  return c <= it->hi ? it->target : Powerset::kNone;
}

// Appends [lo, hi] -> target, widening the last edge when it continues it.
void push_edge(std::vector<Edge>& edges, size_t first, uint64_t lo, uint64_t hi, StateId target) {
  // lo is 64-bit, so hi + 1 cannot wrap at the top of char32_t. `first` keeps merges inside the
  // current state's edges in a shared vector.
  if (edges.size() > first && static_cast<uint64_t>(edges.back().hi) + 1 == lo && edges.back().target == target) {
    edges.back().hi = static_cast<char32_t>(hi);
  } else {
    edges.push_back({static_cast<char32_t>(lo), static_cast<char32_t>(hi), target});
  }
}

// Calls f(lo, hi, ta, tb) for every interval on which both sorted disjoint
// edge lists have a move, in ascending order.
template <class F>
void sweep_pair(std::span<const Edge> a, std::span<const Edge> b, F&& f) {
  // Whichever edge ends first is advanced, and the other stays for the next overlap. With a =
  // [a-m] and b = [c-e],[k-z], f sees [c-e], then [k-m].
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t lo = std::max(a[i].lo, b[j].lo);
    char32_t hi = std::min(a[i].hi, b[j].hi);
    if (lo <= hi) f(lo, hi, a[i].target, b[j].target);
    if (a[i].hi < b[j].hi) ++i;
    else ++j;
  }
}

uint64_t pair_key(StateId a, StateId b) { return (static_cast<uint64_t>(a) << 32) | b; }

}  // namespace

// ---------------------------------------------------------------------------
// Powerset

Powerset::Powerset(const nfa::NFA& nfa) : nfa_(nfa), mark_(nfa.size(), 0) {
  // key_begin_ holds offsets: the key of state i is keys_[key_begin_[i], key_begin_[i+1]). The
  // table size stays a power of two so `& mask` selects a slot.
  key_begin_.push_back(0);
  table_.assign(64, kNone);
}

StateId Powerset::start() {
  nfa::StateId s = nfa_.start();
  return intern_closure({&s, 1});
}

StateId Powerset::intern_closure(std::span<const nfa::StateId> targets) {
  // Stamps stand in for clearing mark_ on every call. Only when the counter wraps to 0 are all
  // marks cleared.
  if (++stamp_ == 0) {
    std::fill(mark_.begin(), mark_.end(), 0);
    stamp_ = 1;
  }
  stack_.clear();
  important_.clear();
  bool acc = false;
  for (nfa::StateId t : targets) {
    if (mark_[t] == stamp_) continue;
    mark_[t] = stamp_;
    stack_.push_back(t);
  }
  while (!stack_.empty()) {
    nfa::StateId s = stack_.back();
    stack_.pop_back();
    // The key keeps only states with character transitions, plus the accept flag. Closures that
    // differ only in epsilon-only states therefore intern as one state.
    if (!nfa_.transitions(s).empty()) important_.push_back(s);
    if (s == nfa_.accept()) acc = true;
    for (nfa::StateId t : nfa_.epsilon(s)) {
      if (mark_[t] == stamp_) continue;
      mark_[t] = stamp_;
      stack_.push_back(t);
    }
  }
  // Sorting makes the key canonical for hashing and std::equal.
  std::sort(important_.begin(), important_.end());
  return intern(important_, acc);
}

// Linear probing. A slot matches only on equal hash, acceptance and key.
StateId Powerset::intern(std::span<const uint32_t> key, bool acc) {
  const uint64_t h = hash_key(key, acc);
  const size_t mask = table_.size() - 1;
  size_t slot = h & mask;
  while (table_[slot] != kNone) {
    StateId id = table_[slot];
    if (hashes_[id] == h && accepting(id) == acc) {
      auto k = this->key(id);
      if (std::equal(k.begin(), k.end(), key.begin(), key.end())) return id;
    }
    slot = (slot + 1) & mask;
  }
  const StateId id = static_cast<StateId>(accepting_.size());
  keys_.insert(keys_.end(), key.begin(), key.end());
  key_begin_.push_back(static_cast<uint32_t>(keys_.size()));
  accepting_.push_back(acc ? 1 : 0);
  hashes_.push_back(h);
  // Moves are computed lazily; kNone in moves_len_ marks a state whose edges are not yet built.
  moves_begin_.push_back(0);
  moves_len_.push_back(kNone);
  table_[slot] = id;
  // Load stays at most one half, so probing always reaches an empty slot.
  if (accepting_.size() * 2 > table_.size()) grow_table();
  return id;
}

// Reinserts by the stored hashes, with no rehashing of keys.
void Powerset::grow_table() {
  table_.assign(table_.size() * 2, kNone);
  const size_t mask = table_.size() - 1;
  for (StateId id = 0; id < accepting_.size(); ++id) {
    size_t slot = hashes_[id] & mask;
    while (table_[slot] != kNone) slot = (slot + 1) & mask;
    table_[slot] = id;
  }
}

// Cuts the alphabet at every transition's lo and hi + 1. Between two consecutive cuts, the set of
// active transitions is constant. For [a-f]->1 and [d-z]->2 this gives [a-c]{1}, [d-f]{1,2} and
// [g-z]{2}, and each set's closure becomes the target.
std::span<const Edge> Powerset::moves(StateId id) {
  if (moves_len_[id] == kNone) {
    sweep_.clear();
    for (nfa::StateId s : key(id)) {
      for (const nfa::Transition& t : nfa_.transitions(s)) sweep_.push_back({t.lo, t.hi, t.target});
    }
    std::sort(sweep_.begin(), sweep_.end(), [](const Active& x, const Active& y) { return x.lo < y.lo; });
    points_.clear();
    for (const Active& t : sweep_) {
      points_.push_back(t.lo);
      points_.push_back(static_cast<uint64_t>(t.hi) + 1);
    }
    std::sort(points_.begin(), points_.end());
    points_.erase(std::unique(points_.begin(), points_.end()), points_.end());
    const size_t first = edges_.size();
    active_.clear();
    size_t next = 0;
    for (size_t i = 0; i + 1 < points_.size(); ++i) {
      const uint64_t lo = points_[i], hi = points_[i + 1] - 1;
      while (next < sweep_.size() && sweep_[next].lo <= lo) active_.push_back(sweep_[next++]);
      // Drops transitions that ended before this interval. The lo-sorted sweep_ has already added
      // every transition that starts by lo.
      std::erase_if(active_, [&](const Active& t) { return t.hi < lo; });
      if (active_.empty()) continue;
      targets_.clear();
      for (const Active& t : active_) targets_.push_back(t.target);
      StateId target = intern_closure(targets_);
      // Targets for which dead() holds get no edge, so find_move answers kNone for them.
      if (dead(target)) continue;
      push_edge(edges_, first, lo, hi, target);
    }
    moves_begin_[id] = static_cast<uint32_t>(first);
    moves_len_[id] = static_cast<uint32_t>(edges_.size() - first);
  }
  // The span points into edges_, so a later moves call that builds edges, or reset_keeping, can
  // leave it dangling.
  return {edges_.data() + moves_begin_[id], moves_len_[id]};
}

StateId Powerset::step(StateId id, char32_t c) { return find_move(moves(id), c); }

// Drops every state and edge and re-interns only keep's key, which becomes id 0. Every other id is
// invalid afterwards. The key is copied first because key() views keys_, which is cleared.
StateId Powerset::reset_keeping(StateId keep) {
  std::vector<uint32_t> k(key(keep).begin(), key(keep).end());
  bool acc = accepting(keep);
  keys_.clear();
  key_begin_.assign(1, 0);
  accepting_.clear();
  hashes_.clear();
  moves_begin_.clear();
  moves_len_.clear();
  edges_.clear();
  table_.assign(64, kNone);
  return intern(k, acc);
}

size_t Powerset::footprint() const {
  return keys_.size() * 4 + edges_.size() * sizeof(Edge) + table_.size() * 4 + accepting_.size() * 25;
}

// ---------------------------------------------------------------------------
// DFA

DFA DFA::from_regex(const Regex& r) { return from_nfa(nfa::NFA::from(r)); }

// Breadth-first renumbering of reached powerset states into dense DFA ids, in discovery order.
DFA DFA::from_nfa(const nfa::NFA& nfa) {
  Powerset ps(nfa);
  DFA dfa;
  std::vector<StateId> remap;  // powerset id -> DFA id
  auto id_of = [&](StateId p, std::deque<StateId>& queue) {
    if (p >= remap.size()) remap.resize(p + 1, Powerset::kNone);
    if (remap[p] == Powerset::kNone) {
      remap[p] = static_cast<StateId>(dfa.states.size());
      dfa.states.emplace_back();
      dfa.accepting.push_back(ps.accepting(p));
      queue.push_back(p);
    }
    return remap[p];
  };
  std::deque<StateId> queue;
  id_of(ps.start(), queue);
  while (!queue.empty()) {
    StateId p = queue.front();
    queue.pop_front();
    auto span = ps.moves(p);
    std::vector<Edge> moves(span.begin(), span.end());
    StateId from = remap[p];
    for (const Edge& e : moves) {
      StateId to = id_of(e.target, queue);
      dfa.states[from].edges.push_back({e.lo, e.hi, to});
    }
  }
  return dfa;
}

// Breadth-first search from start. It is true when any accepting state is reachable, that is, when
// the language is not empty.
bool DFA::is_accepting() const {
  if (states.empty()) return false;
  std::vector<bool> visited(states.size(), false);
  std::deque<StateId> queue{start};
  while (!queue.empty()) {
    StateId s = queue.front();
    queue.pop_front();
    if (accepting[s]) return true;
    if (visited[s]) continue;
    visited[s] = true;
    for (const Edge& e : states[s].edges) {
      if (!visited[e.target]) queue.push_back(e.target);
    }
  }
  return false;
}

std::optional<StateId> DFA::next(StateId s, char32_t c) const {
  StateId t = find_move(states[s].edges, c);
  if (t == Powerset::kNone) return std::nullopt;
  return t;
}

// Product construction. pairs doubles as the work queue, since ids are handed out in discovery
// order. A pair accepts only when both sides accept. Edges arrive ascending from sweep_pair, so
// push_edge can merge them.
DFA operator&(const DFA& a, const DFA& b) {
  DFA out;
  std::unordered_map<uint64_t, StateId> ids;
  std::vector<std::pair<StateId, StateId>> pairs;
  auto id_of = [&](StateId x, StateId y) {
    auto [it, fresh] = ids.emplace(pair_key(x, y), static_cast<StateId>(pairs.size()));
    if (fresh) {
      pairs.push_back({x, y});
      out.states.emplace_back();
      out.accepting.push_back(a.accepting[x] && b.accepting[y]);
    }
    return it->second;
  };
  id_of(a.start, b.start);
  for (StateId id = 0; id < pairs.size(); ++id) {
    auto [x, y] = pairs[id];
    std::vector<Edge> edges;
    sweep_pair(a.states[x].edges, b.states[y].edges,
               [&](char32_t lo, char32_t hi, StateId tx, StateId ty) { push_edge(edges, 0, lo, hi, id_of(tx, ty)); });
    out.states[id].edges = std::move(edges);
  }
  return out;
}

}  // namespace tavrel::regex::dfa

namespace tavrel::regex {

// Breadth-first search of the product of the two subset automata, built
// lazily: only jointly reachable pairs are expanded, and the search stops at
// the first pair where both sides accept.
bool ops::reference::has_intersection(const Regex& left, const Regex& right) {
  using dfa::Powerset;
  // The two Powersets grow only as far as the search reaches.
  nfa::NFA na = nfa::NFA::from(left);
  nfa::NFA nb = nfa::NFA::from(right);
  Powerset a(na), b(nb);
  std::unordered_set<uint64_t> seen;
  std::deque<std::pair<dfa::StateId, dfa::StateId>> queue;
  auto visit = [&](dfa::StateId x, dfa::StateId y) {
    // pair_key packs both ids, so each pair is queued at most once.
    if (seen.insert(dfa::pair_key(x, y)).second) queue.push_back({x, y});
  };
  visit(a.start(), b.start());
  while (!queue.empty()) {
    auto [x, y] = queue.front();
    queue.pop_front();
    if (a.accepting(x) && b.accepting(y)) return true;
    dfa::sweep_pair(a.moves(x), b.moves(y),
                    [&](char32_t, char32_t, dfa::StateId tx, dfa::StateId ty) { visit(tx, ty); });
  }
  return false;
}

// Disjoint first characters rule out any common string before any automaton is built.
bool Regex::has_intersection(const Regex& other) const {
  // Most pairs a grammar asks about (a terminal and the hole syntax, two
  // type patterns) already differ in their first character.
  if (first_chars_disjoint(*this, other)) return false;
  return ops::reference::has_intersection(*this, other);
}

}  // namespace tavrel::regex
