// The parse forest of one successful parse: a self-contained snapshot
// (grammar copy, arena snapshot, segments, roots, input) with node and child
// views, the completeness test, the surface text of a node and tree text.
// Every walk is iterative: a forest is as deep as its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/grammar/spg.h"
#include "engine/grammar/tokenizer.h"
#include "engine/parse/arena.h"
#include "result.h"

namespace tavrel::engine::structure::ast {

class FusionAST;
struct FusionChild;

// A view of one node; must not outlive its forest.
class FusionNode {
 public:
  FusionNode(const FusionAST* forest, size_t id) : forest_(forest), id_(id) {}

  size_t id() const { return id_; }
  const FusionAST& forest() const { return *forest_; }
  // Children of the first packed alternative, in symbol order.
  std::vector<FusionChild> children() const;
  bool is_transparent() const;
  // Appends the tree text of this node to `sink`: every line `prefix`,
  // then its indentation below this node, written level by level (the
  // plain writer the faster ones are checked against).
  void fmt_tree(std::string& sink, std::string_view prefix, bool is_last) const;
  // The same, failing (with `sink` holding the text up to the last whole
  // line that fit) once `sink` would grow past `limit` bytes.
  Status fmt_tree(std::string& sink, std::string_view prefix, bool is_last, size_t limit) const;
  // The tree text of the node drawn as a root.
  std::string to_string() const;

 private:
  const FusionAST* forest_;
  size_t id_;
};

struct FusionChild {
  enum class Tag : uint8_t { Node, Terminal };
  Tag tag;
  FusionNode node;        // Node
  std::string text;       // Terminal
  bool complete = false;  // Terminal
};

class FusionAST {
 public:
  grammar::SPG grammar;
  parse::arena::ParseArena arena;
  std::vector<grammar::Segment> segments;
  std::vector<size_t> roots;
  std::string input;

  FusionAST(grammar::SPG grammar, parse::arena::ParseArena arena, std::vector<grammar::Segment> segments,
            std::vector<size_t> roots, std::string input);
  // A copy takes a fresh snapshot of the arena.
  FusionAST(const FusionAST& other);
  FusionAST& operator=(const FusionAST& other);
  FusionAST(FusionAST&&) = default;
  FusionAST& operator=(FusionAST&&) = default;

  bool is_complete() const;
  FusionNode node(size_t id) const { return FusionNode(this, id); }
};

// Tree text repeats each line's indentation, so it grows with the square of
// the forest's depth (a 100,000-deep forest would need tens of GB): past
// this many bytes `forest_tree_text` fails instead (10,000 nested
// parentheses take 750 MB).
inline constexpr size_t kTreeTextBudget = size_t{1} << 30;

// The forest's text as the synthesizer hands it out: for each root i, in
// root order, "\nTree {i}:\n" and the root's tree text; the empty text for
// no roots. Fails with "tree text too large: more than {} bytes", having
// allocated nothing, when the text would pass `budget` bytes. The line
// grammar is tree_text_layout.h's; the writers are in tree_text_write.cpp.
Result<std::string> forest_tree_text(const FusionAST& forest, size_t budget = kTreeTextBudget);

// "tree text too large: more than {budget} bytes".
std::string tree_text_too_large(size_t budget);

// Whether node `id` has an alternative whose every child is complete all
// the way down (a settled, non-partial node over complete terminals).
// It decides every node up to it in id order, once, while children come
// before their parents; the plain twin walks down from the node, and
// node_has_complete_alt takes it itself where the walk visits fewer nodes
// or the ids are out of that order.
bool node_has_complete_alt(const parse::arena::ParseArena& arena, size_t id);
bool node_has_complete_alt_plain(const parse::arena::ParseArena& arena, size_t id);
std::string render_span(uint32_t start, uint32_t end, const std::vector<grammar::Segment>& segments);
std::string text_from_node(const parse::arena::ParseArena& arena, const std::vector<grammar::Segment>& segments,
                           size_t id);

// How a terminal's text is read from the segments.
using TerminalText = std::string (*)(const parse::arena::Lexeme& lexeme, const std::vector<grammar::Segment>& segments);

// The complete terminals below node `id` (first derivation, in order), each
// read with `terminal_text`, joined by one blank; empty texts are left out.
std::string join_terminal_texts(const parse::arena::ParseArena& arena, const std::vector<grammar::Segment>& segments,
                                size_t id, TerminalText terminal_text);

}  // namespace tavrel::engine::structure::ast
