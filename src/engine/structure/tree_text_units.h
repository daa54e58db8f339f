// The text of forest_tree_text as code points written into a caller's
// buffer of 1-, 2- or 4-byte units (the layouts of a Python str): its
// extent (bytes for the budget, code points and the widest one for the
// layout) comes from per-node sums where they apply, so the text itself is
// walked once, by the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/structure/ast.h"

namespace tavrel::engine::structure::ast {

struct TreeTextExtent {
  size_t bytes = 0;     // UTF-8 bytes, as forest_tree_text has them
  size_t chars = 0;     // code points
  uint32_t widest = 0;  // the largest code point past ASCII; 0 for ASCII text
};

struct TreeTextExtentResult {
  enum class Kind : uint8_t {
    Fits,
    TooLarge,  // past the budget
    NotUtf8,   // some piece of the text is not UTF-8
    Unknown,   // the sums cannot tell; only from tree_text_extent
  };
  Kind kind = Kind::Unknown;
  TreeTextExtent extent;  // Fits only
};

// A forest's text summed per node under its first alternative: the lines
// of its subtree, their UTF-8 bytes, code points and widest code point
// (less one level of indentation for each line below its own); and each
// segment's code points and widest one.
struct TreeTextSums {
  struct Node {
    size_t lines = 0;
    size_t bytes = 0;
    size_t chars = 0;
    uint32_t widest = 0;
  };
  struct Segment {
    size_t chars = 0;
    uint32_t widest = 0;
  };
  std::vector<Node> nodes;  // by node id
  std::vector<Segment> segments;
};

// The sums, in time linear in the forest's nodes. False where they do not
// serve (a forest of many nodes per segment, a child that does not come
// before its parent, a segment that is not UTF-8): the caller then walks.
bool tree_text_sums(const FusionAST& forest, TreeTextSums& out);
// The extent from the sums: Fits or TooLarge.
TreeTextExtentResult tree_text_extent(const FusionAST& forest, const TreeTextSums& sums, size_t budget);
// Both at once; Unknown where the sums do not serve.
TreeTextExtentResult tree_text_extent(const FusionAST& forest, size_t budget);
// The extent by walking the text; always decides.
TreeTextExtentResult tree_text_extent_by_walk(const FusionAST& forest, size_t budget);

// Writes the text, one unit per code point, into `out`, which has room for
// `units` of them: the extent's `chars`, for a text whose `widest` fits a
// unit. False when the text is not UTF-8 or does not take exactly `units`
// (a sizing fault: nothing is written past `units`).
bool write_tree_text(const FusionAST& forest, uint8_t* out, size_t units);
bool write_tree_text(const FusionAST& forest, uint16_t* out, size_t units);
bool write_tree_text(const FusionAST& forest, uint32_t* out, size_t units);

// The same text written in up to `pieces` parts side by side, the first on
// the calling thread and each other on a thread of its own: the forest's
// sums place where each part starts (and give the segments' counts), and
// the parts are checked to join up as the one walk would write them.
// False, with `out` in any state, where the parts do not join up or a
// thread cannot start: the caller then writes the text in one walk.
// Threads only read `forest` and write `out`.
bool write_tree_text_in_pieces(const FusionAST& forest, const TreeTextSums& sums, uint8_t* out, size_t units,
                               size_t pieces);
bool write_tree_text_in_pieces(const FusionAST& forest, const TreeTextSums& sums, uint16_t* out, size_t units,
                               size_t pieces);
bool write_tree_text_in_pieces(const FusionAST& forest, const TreeTextSums& sums, uint32_t* out, size_t units,
                               size_t pieces);

// How many parts a text of `units` is worth writing in: one per Mi units,
// at most four and at most the machine's cores. A large text's cost is
// mostly the kernel clearing its fresh pages as they are first written,
// and the writing itself: both go side by side. Below a few Mi units a
// thread takes longer to start than its part takes to write.
size_t tree_text_pieces(size_t units);

}  // namespace tavrel::engine::structure::ast
