// Tree text straight into a Python str.
#include "ffi/python/tree_text.h"

#include <Python.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cstdint>

#include "engine/structure/tree_text_units.h"

namespace tavrel::ffi::python::tree_text {

using binding::Object;
using engine::structure::ast::FusionAST;
using engine::structure::ast::TreeTextExtentResult;
using engine::structure::ast::TreeTextSums;

namespace {

// A large text's buffer is fresh memory: huge pages (where the system
// allows) take a fault per 2 MB rather than per 4 KB while the text is
// written. Faulting them in as the writer reaches them beats taking them
// all in one call up front (MADV_POPULATE_WRITE): each page is cleared just
// before it is written, while it is still in cache. Advice only; a refusal
// changes nothing.
void advise_huge_pages(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr size_t kMin = size_t{4} << 20;
  if (bytes < kMin) return;
  const size_t page = 4096;
  char* const p = static_cast<char*>(data);
  const size_t lead = (page - reinterpret_cast<uintptr_t>(p) % page) % page;
  if (bytes <= lead + page) return;
  const size_t len = (bytes - lead) & ~(page - 1);
  (void)madvise(p + lead, len, MADV_HUGEPAGE);
#else
  (void)data, (void)bytes;
#endif
}

// Writes the text into the str's units: placed by the sums where they
// serve (in pieces side by side when it is large), else in one walk.
template <class Unit>
bool write_units(const FusionAST& forest, const TreeTextSums* sums, Unit* out, size_t units) {
  namespace ast = engine::structure::ast;
  if (sums && ast::write_tree_text_in_pieces(forest, *sums, out, units, ast::tree_text_pieces(units))) return true;
  return ast::write_tree_text(forest, out, units);
}

}  // namespace

Object to_py(const FusionAST& forest, size_t budget, const TreeTextSums* given) {
  namespace ast = engine::structure::ast;
  using Kind = TreeTextExtentResult::Kind;
  TreeTextSums made;
  const TreeTextSums* sums = given;
  if (!sums && ast::tree_text_sums(forest, made)) sums = &made;
  TreeTextExtentResult sized =
      sums ? ast::tree_text_extent(forest, *sums, budget) : ast::tree_text_extent_by_walk(forest, budget);
  if (sized.kind == Kind::TooLarge) throw binding::RuntimeError(ast::tree_text_too_large(budget));
  if (sized.kind == Kind::NotUtf8) {
    // The plain path raises what converting such text raises.
    auto text = ast::forest_tree_text(forest, budget);
    if (!text) throw binding::RuntimeError(text.take_error());
    return binding::str_to_py(text.value());
  }
  Object str = binding::checked(PyUnicode_New(static_cast<Py_ssize_t>(sized.extent.chars), sized.extent.widest));
  void* data = PyUnicode_DATA(str.get());
  advise_huge_pages(data, sized.extent.chars * static_cast<size_t>(PyUnicode_KIND(str.get())));
  const size_t units = sized.extent.chars;
  bool written;
  switch (PyUnicode_KIND(str.get())) {
    case PyUnicode_1BYTE_KIND: written = write_units(forest, sums, static_cast<Py_UCS1*>(data), units); break;
    case PyUnicode_2BYTE_KIND: written = write_units(forest, sums, static_cast<Py_UCS2*>(data), units); break;
    default: written = write_units(forest, sums, static_cast<Py_UCS4*>(data), units); break;
  }
  if (!written) throw binding::Panic{"tree text: the text written does not match its size"};
  return str;
}

}  // namespace tavrel::ffi::python::tree_text
