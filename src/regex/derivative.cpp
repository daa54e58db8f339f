// Brzozowski derivatives, nullability and emptiness.
//
// The derivative walk is iterative (post-order over an explicit stack) and
// memoizes per call on node identity: a node reached twice derives to the
// same tree, so its result is shared instead of rebuilt. Only nodes held
// more than once can be reached twice, so only those enter the memo table.
// With the trace switch raised every call must write its own line, so the
// memo table is off then.
//
// Each walk counts the nodes it builds, and every run of steps is bounded
// by a detail::GrowthBound, so a derivative that would grow past what a
// pattern may hold is refused (ops::TooLarge) instead of filling memory.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/debug.h"
#include "regex/derivative_detail.h"
#include "regex/measure.h"
#include "regex/ops.h"
#include "regex/utf8.h"

namespace tavrel::regex::ops {

namespace {

constexpr std::string_view kTraceModule = "deriv";

template <bool Simplifying>
class DerivWalk {
 public:
  DerivWalk(char32_t c, bool trace) : c_(c), trace_(trace) {}

  Regex run(const Regex& root) {
    frames_.push_back({&root, 0});
    while (!frames_.empty()) {
      const Frame f = frames_.back();
      const Regex& n = *f.node;
      switch (f.stage) {
        case 0: {
          if (is_leaf(n.kind())) {
            finish(n, leaf(n));
            continue;
          }
          if constexpr (Simplifying) {
            // Every leaf of a class derives to Epsilon or Empty, and the
            // simplifying union folds those to one of the two.
            if (n.is_class()) {
              finish(n, n.class_contains(c_) ? Regex::epsilon() : Regex::empty());
              continue;
            }
          }
          if (memoizable(n)) {
            auto it = memo_.find(n.node_id());
            if (it != memo_.end()) {
              frames_.pop_back();
              results_.push_back(it->second);
              continue;
            }
          }
          frames_.back().stage = 1;
          frames_.push_back({&n.left(), 0});
          continue;
        }
        case 1: {
          if (n.is(Kind::Star)) {
            Regex dx = pop();
            finish(n, make_cat(std::move(dx), n));  // n is Star(x) itself
          } else if (n.is(Kind::Concat) && !n.left().nullable()) {
            Regex dl = pop();
            finish(n, make_cat(std::move(dl), n.right()));
          } else {
            frames_.back().stage = 2;
            frames_.push_back({&n.right(), 0});
          }
          continue;
        }
        default: {
          Regex dr = pop();
          Regex dl = pop();
          if (n.is(Kind::Concat)) {
            finish(n, make_or(make_cat(std::move(dl), n.right()), std::move(dr)));
          } else {
            finish(n, make_or(std::move(dl), std::move(dr)));
          }
          continue;
        }
      }
    }
    return pop();
  }

  size_t made_nodes() const { return made_; }

 private:
  struct Frame {
    const Regex* node;
    uint8_t stage;  // 0: enter, 1: left done, 2: right done
  };

  static bool is_leaf(Kind k) { return k != Kind::Concat && k != Kind::Union && k != Kind::Star; }

  bool memoizable(const Regex& n) const { return !trace_ && n.use_count() > 1; }

  Regex leaf(const Regex& n) const {
    switch (n.kind()) {
      case Kind::Char: return n.ch() == c_ ? Regex::epsilon() : Regex::empty();
      case Kind::Range: return n.lo() <= c_ && c_ <= n.hi() ? Regex::epsilon() : Regex::empty();
      default: return Regex::empty();
    }
  }

  // Counts a node made; one step never makes more than a value may hold.
  void made() {
    if (++made_ > kMaxAutomatonWeight) throw TooLarge(TooLarge::Cause::Size);
  }
  Regex make_cat(Regex a, Regex b) {
    if constexpr (Simplifying) {
      Regex r = detail::simplify_cat(std::move(a), std::move(b));
      if (r.is(Kind::Concat) && r.use_count() == 1) made();
      return r;
    }
    made();
    return Regex::cat(std::move(a), std::move(b));
  }
  Regex make_or(Regex a, Regex b) {
    if constexpr (Simplifying) {
      Regex r = detail::simplify_or(std::move(a), std::move(b));
      if (r.is(Kind::Union) && r.use_count() == 1) made();
      return r;
    }
    made();
    return Regex::or_(std::move(a), std::move(b));
  }

  Regex pop() {
    Regex r = std::move(results_.back());
    results_.pop_back();
    return r;
  }

  void finish(const Regex& n, Regex result) {
    frames_.pop_back();
    if (trace_) {
      std::string msg = "∂";
      msg += n.to_string();
      msg += "/∂";
      utf8::append(msg, c_);
      msg += " = ";
      msg += result.to_string();
      engine::debug::write_trace(kTraceModule, msg);
    }
    if (!is_leaf(n.kind()) && memoizable(n)) memo_.emplace(n.node_id(), result);
    results_.push_back(std::move(result));
  }

  char32_t c_;
  bool trace_;
  size_t made_ = 0;
  std::vector<Frame> frames_;
  std::vector<Regex> results_;
  std::unordered_map<const void*, Regex> memo_;
};

std::string too_large_text(TooLarge::Cause cause) {
  const std::string limit = std::to_string(kMaxAutomatonWeight);
  if (cause == TooLarge::Cause::Size) return "derivative too large: it would build more than " + limit + " new nodes";
  return "derivative too large: building it would take more than " + std::to_string(detail::GrowthBound::kWorkBase) +
         " nodes plus " + std::to_string(detail::GrowthBound::kWorkPerStep) + " per character";
}

Regex bounded_deriv(const Regex& r, char32_t c, detail::GrowthBound& growth) {
  bool trace = engine::debug::is_debug_enabled(engine::debug::DebugLevel::TRACE, kTraceModule);
  DerivWalk<false> walk(c, trace);
  Regex d = walk.run(r);
  growth.made(walk.made_nodes(), d);
  return d;
}

}  // namespace

TooLarge::TooLarge(Cause cause) : std::length_error(too_large_text(cause)) {}

Regex deriv(const Regex& r, char32_t c) {
  detail::GrowthBound growth(r);
  return bounded_deriv(r, c, growth);
}

Regex derivative(const Regex& r, std::string_view text) {
  Regex cur = r;
  detail::GrowthBound growth(r);
  utf8::for_each(text, [&](char32_t c, size_t, size_t) { cur = bounded_deriv(cur, c, growth); });
  return cur;
}

bool is_nullable(const Regex& r) { return r.nullable(); }

bool is_empty(const Regex& r) { return r.structurally_empty(); }

namespace detail {

Regex simplified_deriv(const Regex& r, char32_t c, size_t* made) {
  if (r.is(Kind::Empty)) return r;
  DerivWalk<true> walk(c, false);
  Regex d = walk.run(r);
  if (made) *made = walk.made_nodes();
  return d;
}

void GrowthBound::made(size_t nodes, const Regex& value) {
  total_ += nodes;
  ++steps_;
  if (total_ > kWorkBase + kWorkPerStep * steps_) throw TooLarge(TooLarge::Cause::Work);
  since_check_ += nodes;
  if (since_check_ < next_check_) return;
  const measure::Beyond beyond = measure::nodes_beyond(value, *origin_, kMaxAutomatonWeight);
  if (beyond.nodes > kMaxAutomatonWeight) throw TooLarge(TooLarge::Cause::Size);
  since_check_ = 0;
  next_check_ = std::max({kCheckEvery, beyond.nodes, beyond.origin_nodes});
}

}  // namespace detail

}  // namespace tavrel::regex::ops
