// NFA construction and epsilon closure.
#include "regex/nfa.h"

namespace tavrel::regex::nfa {

namespace {

// A range minus the surrogate block, as zero, one or two moves.
void add_range(Builder& b, StateId from, char32_t lo, char32_t hi, StateId to) {
  // A reversed range adds no move, so the exit state made for it is never reached and the node
  // matches nothing.
  if (lo > hi) return;
  // Clips the range below and above the surrogate block: for example, 0x41..0xE005 becomes
  // 0x41..0xD7FF and 0xE000..0xE005, while 0xD900..0xDA00 gives no move at all.
  if (lo < 0xD800) b.transitions.push_back({from, {lo, hi < 0xD800 ? hi : char32_t{0xD7FF}, to}});
  if (hi > 0xDFFF) b.transitions.push_back({from, {lo > 0xDFFF ? lo : char32_t{0xE000}, hi, to}});
}

}  // namespace

StateId NFA::build_from_regex(Builder& b, const Regex& root, StateId root_entry) {
  struct Frame {
    const Regex* node;
    StateId entry;
    uint8_t stage;
    StateId saved;  // Union: exit of the left branch; Star: the loop state
  };
  // Each frame is revisited after its child finishes, with `stage` recording how far it got; `ret`
  // carries the finished child's exit back to the parent.
  std::vector<Frame> frames{{&root, root_entry, 0, 0}};
  StateId ret = root_entry;  // exit of the fragment finished last
  while (!frames.empty()) {
    // `f` is a reference into `frames`, so each case writes `stage` and `saved` before
    // `push_back`, which may reallocate the vector.
    Frame& f = frames.back();
    const Regex& n = *f.node;
    const StateId entry = f.entry;
    switch (n.kind()) {
      // An Empty node gets a fresh exit state with no move into it, so nothing after it can be
      // reached.
      case Kind::Empty:
        ret = b.add_state();
        frames.pop_back();
        break;
      case Kind::Epsilon:
        ret = entry;
        frames.pop_back();
        break;
      case Kind::Char:
        ret = b.add_state();
        b.transitions.push_back({entry, {n.ch(), n.ch(), ret}});
        frames.pop_back();
        break;
      case Kind::Range:
        ret = b.add_state();
        add_range(b, entry, n.lo(), n.hi(), ret);
        frames.pop_back();
        break;
      // The right side starts at the left side's exit, so a Concat needs no state or epsilon move
      // of its own.
      case Kind::Concat:
        if (f.stage == 0) {
          f.stage = 1;
          frames.push_back({&n.left(), entry, 0, 0});
        } else if (f.stage == 1) {
          f.stage = 2;
          frames.push_back({&n.right(), ret, 0, 0});
        } else {
          frames.pop_back();
        }
        break;
      // Both branches start at the shared entry, and a new join state collects their exits through
      // epsilon moves.
      case Kind::Union:
        if (f.stage == 0) {
          f.stage = 1;
          frames.push_back({&n.left(), entry, 0, 0});
        } else if (f.stage == 1) {
          f.stage = 2;
          f.saved = ret;
          frames.push_back({&n.right(), entry, 0, 0});
        } else {
          StateId left_exit = f.saved;
          StateId join = b.add_state();
          b.epsilon.push_back({left_exit, join});
          b.epsilon.push_back({ret, join});
          ret = join;
          frames.pop_back();
        }
        break;
      case Kind::Star:
        // A fresh loop state, rather than the entry, is where the child starts and returns to. For
        // a* from entry 0 this gives 0→ε1, 1 -a→ 2, 2→ε1, with exit 1.
        if (f.stage == 0) {
          StateId loop = b.add_state();
          b.epsilon.push_back({entry, loop});
          f.stage = 1;
          f.saved = loop;
          frames.push_back({&n.child(), loop, 0, 0});
        } else {
          StateId loop = f.saved;
          b.epsilon.push_back({ret, loop});
          ret = loop;
          frames.pop_back();
        }
        break;
    }
  }
  return ret;
}

namespace {

// Groups (from, value) pairs by source, keeping their order within a source.
template <class T>
void group_by_source(StateId n, const std::vector<std::pair<StateId, T>>& edges, std::vector<uint32_t>& begin,
                     std::vector<T>& out) {
  // This is a counting sort. With n=2 and sources 1, 0, 1, the counts then prefix sums give begin
  // {0,1,3}, and `fill` is the write cursor for each source.
  begin.assign(n + 1, 0);
  for (const auto& e : edges) ++begin[e.first + 1];
  for (StateId s = 0; s < n; ++s) begin[s + 1] += begin[s];
  std::vector<uint32_t> fill(begin.begin(), begin.end() - 1);
  out.resize(edges.size());
  for (const auto& e : edges) out[fill[e.first]++] = e.second;
}

}  // namespace

NFA NFA::from(const Regex& r) {
  Builder b;
  // The first state added is 0, which is what start() returns.
  StateId start = b.add_state();
  NFA nfa;
  nfa.accept_ = build_from_regex(b, r, start);
  group_by_source(b.num_states, b.epsilon, nfa.eps_begin_, nfa.eps_);
  group_by_source(b.num_states, b.transitions, nfa.tr_begin_, nfa.tr_);
  return nfa;
}

// Marking the given states as seen first keeps them from being appended again.
std::vector<StateId> NFA::epsilon_closure(std::vector<StateId> ids) const {
  std::vector<bool> seen(size(), false);
  for (StateId s : ids) seen[s] = true;
  std::vector<StateId> stack(ids);
  while (!stack.empty()) {
    StateId s = stack.back();
    stack.pop_back();
    for (StateId t : epsilon(s)) {
      if (seen[t]) continue;
      seen[t] = true;
      ids.push_back(t);
      stack.push_back(t);
    }
  }
  return ids;
}

}  // namespace tavrel::regex::nfa
