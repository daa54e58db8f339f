// The extent of a forest's tree text (forest_tree_text): its bytes for the
// budget, its code points and widest one for a Python str. From per-node
// sums where they serve, else by walking the lines (the plain path, which
// the sums must agree with).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/grammar/tokenizer.h"
#include "engine/parse/arena.h"
#include "engine/structure/text_extent.h"

namespace tavrel::engine::structure::ast {

// The text of a node's subtree, summed under its first alternative: `lines`
// lines; drawn at an indentation I with connector L it is I on every line,
// then the node's connector(L), then `own`, then level(not L) on every line
// but the first. So `own` holds the node's body and newline and each
// child's share (its connector, own part and that level on its lines but
// the first), and nothing that depends on where the node is drawn.
struct NodeText {
  size_t lines = 1;
  TextExtent own;
};

// Sums per node, kept across calls for forests that grow out of one another
// (the resumed trials of a mask): nodes never change once pushed, and a
// node's children come before it in the arena.
class TreeTextSizer {
 public:
  struct Sized {
    enum class Kind : uint8_t {
      Fits,
      TooLarge,  // past the budget
      Unknown,   // a node's child does not come before it: walk instead
    };
    Kind kind = Kind::Unknown;
    TextExtent extent;  // Fits only
  };

  // The extent of the text of `roots` against `budget` (bytes). Sums of
  // nodes below `keep` are remembered across calls; the caller guarantees
  // that those nodes and the segments their spans cover stay the same.
  Sized size(const parse::arena::ParseArena& arena, const std::vector<grammar::Segment>& segments,
             const std::vector<size_t>& roots, size_t budget);
  // Its bytes; none when it passes `budget` or the sums cannot tell.
  std::optional<size_t> total(const parse::arena::ParseArena& arena, const std::vector<grammar::Segment>& segments,
                              const std::vector<size_t>& roots, size_t budget);
  // Forgets everything.
  void reset() { nodes_.clear(), known_ = 0; }
  // Remember nodes below `keep` only.
  void keep(size_t nodes) { keep_ = nodes; }

 private:
  std::vector<NodeText> nodes_;
  size_t known_ = 0;  // nodes_ below this hold remembered nodes
  size_t keep_ = 0;
};

// Whether per-node sums are worth making for a forest: they take memory
// per node where the walk takes memory per level, so they serve forests of
// a few nodes per segment, and the walk the rest (a right-recursive list
// keeps a node per span).
bool tree_text_sums_serve(const parse::arena::ParseArena& arena, const std::vector<grammar::Segment>& segments);

// The extent of the text of `roots`, or none when it passes `budget` bytes.
std::optional<TextExtent> size_tree_text(const parse::arena::ParseArena& arena,
                                         const std::vector<grammar::Segment>& segments,
                                         const std::vector<size_t>& roots, size_t budget);
// The same by walking the text line by line, in time linear in the text
// and memory linear in its depth: the plain path the sums stand in for.
std::optional<TextExtent> tree_text_size_by_walk(const parse::arena::ParseArena& arena,
                                                 const std::vector<grammar::Segment>& segments,
                                                 const std::vector<size_t>& roots, size_t budget);

}  // namespace tavrel::engine::structure::ast
