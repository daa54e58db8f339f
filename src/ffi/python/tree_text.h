// The forest's tree text as a Python str, written straight into the str's
// own buffer: sized first (bytes for the budget, code points and the widest
// character for the str's layout), from per-node sums where they serve,
// then written in one walk.
#pragma once

#include <cstddef>

#include "engine/structure/ast.h"
#include "ffi/python/binding/binding.h"

namespace tavrel::ffi::python::tree_text {

// The text of `engine::structure::ast::forest_tree_text`, as a new str.
// Raises RuntimeError with the same "tree text too large" text past `budget`.
binding::Object to_py(const engine::structure::ast::FusionAST& forest,
                      size_t budget = engine::structure::ast::kTreeTextBudget);

}  // namespace tavrel::ffi::python::tree_text
