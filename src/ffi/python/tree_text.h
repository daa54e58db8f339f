// The forest's tree text as a Python str, written straight into the str's
// own buffer: sized first (bytes for the budget, code points and the widest
// character for the str's layout), from per-node sums where they serve,
// then written in one walk, or in pieces side by side when it is large.
#pragma once

#include <cstddef>

#include "engine/structure/ast.h"
#include "engine/structure/tree_text_units.h"
#include "ffi/python/binding/binding.h"

namespace tavrel::ffi::python::tree_text {

// The text of `engine::structure::ast::forest_tree_text`, as a new str.
// Raises RuntimeError with the same "tree text too large" text past `budget`.
// `sums`, where given, are the forest's (tree_text_sums), made already.
binding::Object to_py(const engine::structure::ast::FusionAST& forest,
                      size_t budget = engine::structure::ast::kTreeTextBudget,
                      const engine::structure::ast::TreeTextSums* sums = nullptr);

}  // namespace tavrel::ffi::python::tree_text
