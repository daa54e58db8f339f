// Tree text straight into a Python str.
#include "ffi/python/tree_text.h"

#include <Python.h>

#include "engine/structure/tree_text_size.h"
#include "engine/structure/tree_text_write.h"

namespace tavrel::ffi::python::tree_text {

using binding::Object;
using engine::structure::ast::FusionAST;
using engine::structure::ast::TextExtent;

Object to_py(const FusionAST& forest, size_t budget, const TextExtent* sized) {
  namespace ast = engine::structure::ast;
  // The extent comes from the caller when one is given. Otherwise it is measured up to the budget,
  // and a measure that gives up is reported as too large.
  TextExtent extent;
  if (sized) {
    extent = *sized;
  } else if (auto measured = ast::size_tree_text(forest.arena, forest.segments, forest.roots, budget)) {
    extent = *measured;
  } else {
    throw binding::RuntimeError(ast::tree_text_too_large(budget));
  }
  // A supplied extent is checked against the budget as well, since it may have been measured under
  // another limit.
  if (extent.bytes > budget) throw binding::RuntimeError(ast::tree_text_too_large(budget));
  if (!extent.utf8) {
    // The plain path raises what converting such text raises.
    auto text = ast::forest_tree_text(forest, budget);
    if (!text) throw binding::RuntimeError(text.take_error());
    return binding::str_to_py(text.value());
  }
  // PyUnicode_New sizes the str by its code point count and picks the 1-, 2- or 4-byte kind from
  // the widest character.
  Object str = binding::checked(PyUnicode_New(static_cast<Py_ssize_t>(extent.chars), extent.widest));
  void* data = PyUnicode_DATA(str.get());
  const size_t units = extent.chars;
  bool written;
  // The writer runs in the unit width of the chosen kind. The units count is in code points, not
  // bytes.
  switch (PyUnicode_KIND(str.get())) {
    case PyUnicode_1BYTE_KIND: written = ast::write_tree_text(forest, static_cast<Py_UCS1*>(data), units); break;
    case PyUnicode_2BYTE_KIND: written = ast::write_tree_text(forest, static_cast<Py_UCS2*>(data), units); break;
    default: written = ast::write_tree_text(forest, static_cast<Py_UCS4*>(data), units); break;
  }
  // A writer that disagrees with the sizing walk is an internal error, not a user one.
  if (!written) throw binding::Panic{"tree text: the text written does not match its size"};
  return str;
}

}  // namespace tavrel::ffi::python::tree_text
