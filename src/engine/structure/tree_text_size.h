// The byte size of a forest's tree text (forest_tree_text), kept per node so
// that forests that grow out of one another are sized in time proportional
// to the nodes they add: nodes never change once pushed, and a node's
// children come before it in the arena.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/grammar/tokenizer.h"
#include "engine/parse/arena.h"

namespace tavrel::engine::structure::ast {

class TreeTextSizer {
 public:
  // The size of the tree text of `roots`, or none when it passes `budget`
  // (exactly when check_tree_text_size fails). Sizes of nodes below `keep`
  // are remembered across calls; the caller guarantees that those nodes
  // and the segments their spans cover stay the same. Also none when a
  // node's child does not come before it (the caller then walks the tree).
  std::optional<size_t> total(const parse::arena::ParseArena& arena, const std::vector<grammar::Segment>& segments,
                              const std::vector<size_t>& roots, size_t budget);
  // Forgets everything.
  void reset() { sizes_.clear(), known_ = 0; }
  // Remember nodes below `keep` only.
  void keep(size_t nodes) { keep_ = nodes; }

 private:
  // A node's text under a prefix of width w: lines * w, plus `inner`, plus
  // (lines - 1) times the indentation it gives its children ("   " as its
  // parent's last child, "│  " otherwise).
  struct Size {
    size_t lines = 0;
    size_t inner = 0;
  };
  std::vector<Size> sizes_;
  size_t known_ = 0;  // sizes_ below this hold remembered nodes
  size_t keep_ = 0;
};

}  // namespace tavrel::engine::structure::ast
