// The forest's tree text as a Python str, written straight into the str's
// own buffer on the caller's thread: sized once (bytes for the budget, code
// points and the widest character for the str's layout), then written in
// one walk in units of the str's kind.
#pragma once

#include <cstddef>

#include "engine/structure/ast.h"
#include "engine/structure/text_extent.h"
#include "ffi/python/binding/binding.h"

namespace tavrel::ffi::python::tree_text {

// The text of `engine::structure::ast::forest_tree_text`, as a new str.
// Raises RuntimeError with the same "tree text too large" text past `budget`.
// `sized`, where given, is the text's extent, measured already
// (engine::structure::ast::size_tree_text).
binding::Object to_py(const engine::structure::ast::FusionAST& forest,
                      size_t budget = engine::structure::ast::kTreeTextBudget,
                      const engine::structure::ast::TextExtent* sized = nullptr);

}  // namespace tavrel::ffi::python::tree_text
