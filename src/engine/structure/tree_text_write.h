// Writing the tree text (tree_text_layout.h) in one walk on the caller's
// thread: as code points straight into a caller's buffer of 1-, 2- or
// 4-byte units (the layouts of a Python str), and, in ast.cpp's
// declarations, as UTF-8 (forest_tree_text) and node by node
// (FusionNode::fmt_tree, the plain writer the others are checked against).
//
// The writers here copy each line's indentation from the line before
// (shared_levels in tree_text_walk.h) and write at most one level
// themselves: the indentation is most of a deep forest's text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/structure/ast.h"

namespace tavrel::engine::structure::ast {

// Writes the text of forest_tree_text, one unit per code point, into `out`,
// which has room for `units` of them: the text's `chars` (size_tree_text),
// for a text whose widest code point fits a unit. False when the text is
// not UTF-8 or does not take exactly `units` (a sizing fault): nothing is
// written past `units`.
bool write_tree_text(const FusionAST& forest, uint8_t* out, size_t units);
bool write_tree_text(const FusionAST& forest, uint16_t* out, size_t units);
bool write_tree_text(const FusionAST& forest, uint32_t* out, size_t units);

}  // namespace tavrel::engine::structure::ast
