// Obligations: what a parser item of a rule-bound nonterminal still owes its
// typing rule. Each binding name the rule reads is pending until the part it
// names is found; the routes say through which children (and which
// alternatives of the helper nonterminals on the way) that part is reached.
// An item carries its own rule's obligations only: a nonterminal with a rule
// of its own is a boundary, and its items know nothing of the rules above.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/parse/node_values.h"
#include "engine/path.h"

namespace tavrel::engine::grammar {
class SPG;
}

namespace tavrel::semantics::obligation {

using engine::parse::arena::Lexeme;
using engine::path::GrammarPath;

// An obligation's routes. They never change once built, and every item
// copies its obligations, so copies share one list. The one-step routes
// are also summed up inline, as every child an item takes asks for them.
class PathList {
 public:
  PathList() = default;
  PathList(std::vector<GrammarPath> paths);  // NOLINT(google-explicit-constructor)
  PathList(std::initializer_list<GrammarPath> paths) : PathList(std::vector<GrammarPath>(paths)) {}

  // Whether some route is the single step (child position `pos`,
  // alternative `alt`): the symbol itself is that child.
  bool has_step(size_t pos, size_t alt) const {
    if (steps_ == Steps::None) return false;
    if (steps_ == Steps::One) return pos == step_pos_ && alt == step_alt_;
    return scan_step(pos, alt);
  }
  // Whether some route of two or more steps begins with (pos, alt): the
  // symbol may sit inside that child.
  bool enters(size_t pos, size_t alt) const { return deep_ && scan_enters(pos, alt); }

  const std::vector<GrammarPath>& list() const { return list_ ? *list_ : none(); }
  auto begin() const { return list().begin(); }
  auto end() const { return list().end(); }
  size_t size() const { return list().size(); }
  bool empty() const { return size() == 0; }
  const GrammarPath& operator[](size_t i) const { return list()[i]; }
  bool operator==(const PathList& o) const { return list_ == o.list_ || list() == o.list(); }

 private:
  static const std::vector<GrammarPath>& none();
  bool scan_step(size_t pos, size_t alt) const;
  bool scan_enters(size_t pos, size_t alt) const;

  std::shared_ptr<const std::vector<GrammarPath>> list_;  // null: no routes
  // One-step routes: none, exactly one (kept here), or others to look up.
  enum class Steps : uint8_t { None, One, Scan };
  Steps steps_ = Steps::None;
  bool deep_ = false;  // some route has two or more steps
  uint32_t step_pos_ = 0;
  uint32_t step_alt_ = 0;
};

// One obligation as a plain value (building lists, tests).
struct Obligation {
  std::optional<size_t> evidence;  // the evidence of the node found
  std::string name;
  PathList paths;                // routes from the item to the symbol
  std::optional<Lexeme> lexeme;  // none: pending
  // Found through a helper nonterminal (a route of two or more steps),
  // where a context setting of the rule does not reach.
  bool deep = false;

  bool pending() const { return !lexeme.has_value(); }
  bool operator==(const Obligation&) const = default;
};

// One obligation of a list, read in place: the fields of an `Obligation`,
// name and routes as references into the list, which must outlive it.
struct ObligationRef {
  std::optional<size_t> evidence;
  const std::string& name;
  const PathList& paths;
  std::optional<Lexeme> lexeme;
  bool deep = false;

  bool pending() const { return !lexeme.has_value(); }
  Obligation value() const { return Obligation{evidence, name, paths, lexeme, deep}; }
};

// The obligations of one item, with the rule instance its typing runs
// share. Copies share one block until a copy changes it: a parser copies an
// item's obligations at every step, and most steps change nothing in them.
// Names and routes never change once a list is built, so they sit apart in
// a shape that every item of one alternative shares; a block holds the
// shape and, per obligation, only what resolution writes, so resolving one
// child copies a few plain words. Both counts are plain integers: a list
// never leaves the parser that made it, which one thread drives at a time.
class Obligations {
 public:
  Obligations() = default;
  explicit Obligations(std::vector<Obligation> items);
  Obligations(const Obligations& o) noexcept : block_(o.block_) {
    if (block_) ++block_->refs;
  }
  Obligations(Obligations&& o) noexcept : block_(std::exchange(o.block_, nullptr)) {}
  Obligations& operator=(const Obligations& o) noexcept {
    Obligations copy(o);
    std::swap(block_, copy.block_);
    return *this;
  }
  Obligations& operator=(Obligations&& o) noexcept {
    std::swap(block_, o.block_);
    return *this;
  }
  ~Obligations() { release(); }

  // The obligations of a new item of alternative `alt` of nonterminal `nt`
  // under its own rule (empty when it has none): one per binding name the
  // rule reads (premises, settings, extensions, types and context lookups)
  // that has a route through this alternative, in name order.
  static Obligations create(const engine::grammar::SPG& grammar, size_t nt, size_t alt);

  // Marks obligation `i` found: its span, its node's evidence (none for a
  // token) and whether a route of two or more steps led to it. Unshares
  // first.
  void resolve(size_t i, const Lexeme& lexeme, std::optional<size_t> evidence, bool deep);
  void set_lexeme(size_t i, const Lexeme& lexeme);
  void set_evidence(size_t i, std::optional<size_t> evidence);

  // The rule instance whose variables the item's typing runs name: drawn
  // once a run has handed some of them to a child's context, so that the
  // runs after it (the node's own finishing run included) name the same
  // variables. None before that.
  std::optional<uint64_t> rid() const {
    return block_ && block_->has_rid ? std::optional<uint64_t>(block_->rid) : std::nullopt;
  }
  void set_rid(uint64_t rid);

  // The first obligation named `name`, or none.
  std::optional<ObligationRef> find(std::string_view name) const;

  ObligationRef operator[](size_t i) const {
    const Route& r = block_->shape->routes[i];
    const State& s = block_->states()[i];
    return ObligationRef{s.evidence(), r.name, r.paths, s.lexeme(), (s.flags & kDeep) != 0};
  }
  // Iterates as ObligationRef values.
  class Iterator {
   public:
    Iterator(const Obligations* list, size_t i) : list_(list), i_(i) {}
    ObligationRef operator*() const { return (*list_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const Iterator& o) const { return i_ == o.i_; }

   private:
    const Obligations* list_;
    size_t i_;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }
  // Plain copies of every obligation, in order.
  std::vector<Obligation> values() const;

  size_t size() const { return block_ ? block_->size : 0; }
  bool empty() const { return size() == 0; }
  // Whether both read the one block (copies that nothing changed since).
  bool shares(const Obligations& o) const { return block_ == o.block_; }

  // Equal obligations and equal rule instance.
  bool operator==(const Obligations& o) const;

 private:
  struct Route {
    std::string name;
    PathList paths;
  };
  struct Shape {
    size_t refs = 1;
    std::vector<Route> routes;
  };
  static constexpr uint8_t kEvidence = 1, kLexeme = 2, kExtensible = 4, kComplete = 8, kDeep = 16;
  // What resolution writes; 16 plain bytes, copied as such. Evidence ids
  // are those of parse nodes, 32 bits wide.
  struct State {
    uint32_t evidence_id = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    uint8_t flags = 0;

    static State of(std::optional<size_t> evidence, std::optional<Lexeme> lexeme, bool deep);
    std::optional<size_t> evidence() const {
      return (flags & kEvidence) ? std::optional<size_t>(evidence_id) : std::nullopt;
    }
    std::optional<Lexeme> lexeme() const {
      if (!(flags & kLexeme)) return std::nullopt;
      return Lexeme{start, end, static_cast<uint8_t>((flags & kExtensible) ? 1 : 0),
                    static_cast<uint8_t>((flags & kComplete) ? 1 : 0)};
    }
  };
  // The holders' count is 32 bits: each holder takes at least 8 bytes, so
  // a parse within its memory bound cannot reach 2^32 of them.
  struct Block {
    uint32_t refs = 1;
    uint32_t size = 0;
    Shape* shape = nullptr;
    uint64_t rid = 0;
    bool has_rid = false;
    State* states() { return reinterpret_cast<State*>(this + 1); }
    const State* states() const { return reinterpret_cast<const State*>(this + 1); }
  };
  static_assert(alignof(State) <= alignof(Block) && sizeof(Block) % alignof(State) == 0);

  // A new block of `shape` (whose count it takes over) with `states`.
  static Block* make_block(Shape* shape, const State* states, size_t size);
  void release() noexcept {
    if (block_ && --block_->refs == 0) free_block(block_);
    block_ = nullptr;
  }
  static void free_block(Block* b) noexcept;
  // The block for changing; unshared first.
  Block* own();

  Block* block_ = nullptr;  // null: no obligations and no rule instance
};

}  // namespace tavrel::semantics::obligation
