// Whole-text matching and longest-prefix length: on the value's compiled
// form (regex/compiled.h) when it has one. The reference path below builds
// the automaton of the expression on every call and determinizes its state
// sets lazily as the text is read: each set of states reached is interned
// once and its moves are computed once, so a long text costs one binary
// search per character. The
// cache is dropped when it grows past a bound, so memory stays bounded on
// expressions whose subset automaton is huge.
//
// The automaton has a state per node of the expression's tree. A value
// whose tree is larger than any pattern can spell (only shared subtrees,
// as built by repeated derivatives, get there) is run on its simplified
// derivatives instead, which walk the shared nodes once: the text is in
// the language exactly when the derivative by it is nullable.
#include "regex/compiled.h"
#include "regex/derivative_detail.h"
#include "regex/dfa.h"
#include "regex/measure.h"
#include "regex/nfa.h"
#include "regex/ops.h"
#include "regex/reference.h"
#include "regex/utf8.h"

namespace tavrel::regex::ops {

namespace {

// Same contract as run() below.
template <class F>
bool run_on_derivatives(const Regex& r, std::string_view text, F&& on_state) {
  detail::Chain chain(simplify(r));
  size_t count = 0;
  on_state(count, chain.nullable());
  size_t pos = 0;
  while (pos < text.size()) {
    // An empty language accepts nothing further, as no move would.
    if (chain.dead()) return false;
    size_t len = 0;
    char32_t c = utf8::decode(text, pos, len);
    pos += len;
    chain.step(c);
    if (chain.dead()) return false;
    on_state(++count, chain.nullable());
  }
  return true;
}

constexpr size_t kMaxSubsets = 1 << 16;
constexpr size_t kMaxFootprint = size_t{64} << 20;

// Runs the automaton of r over text; calls on_state(count, accepting) after
// the start and after every character read; stops at the first character
// without a move. Returns whether the whole text was read.
template <class F>
bool run(const Regex& r, std::string_view text, F&& on_state) {
  if (measure::tree_nodes(r) > measure::kMaxTreeNodes) return run_on_derivatives(r, text, on_state);
  nfa::NFA nfa = nfa::NFA::from(r);
  dfa::Powerset ps(nfa);
  dfa::StateId cur = ps.start();
  size_t count = 0;
  on_state(count, ps.accepting(cur));
  size_t pos = 0;
  while (pos < text.size()) {
    if (ps.dead(cur)) return false;
    size_t len = 0;
    char32_t c = utf8::decode(text, pos, len);
    pos += len;
    dfa::StateId next = ps.step(cur, c);
    if (next == dfa::Powerset::kNone) return false;
    cur = next;
    on_state(++count, ps.accepting(cur));
    if (ps.size() > kMaxSubsets || ps.footprint() > kMaxFootprint) cur = ps.reset_keeping(cur);
  }
  return true;
}

}  // namespace

namespace reference {

bool matches(const Regex& r, std::string_view text) {
  bool accepting = false;
  bool read_all = run(r, text, [&](size_t, bool acc) { accepting = acc; });
  return read_all && accepting;
}

std::optional<size_t> match_len(const Regex& r, std::string_view text) {
  std::optional<size_t> best;
  run(r, text, [&](size_t count, bool acc) {
    if (acc) best = count;
  });
  return best;
}

}  // namespace reference

bool matches(const Regex& r, std::string_view text) {
  if (const Compiled* c = r.compiled()) return c->matches(text);
  return reference::matches(r, text);
}

std::optional<size_t> match_len(const Regex& r, std::string_view text) {
  if (const Compiled* c = r.compiled()) return c->match_len(text);
  return reference::match_len(r, text);
}

}  // namespace tavrel::regex::ops
