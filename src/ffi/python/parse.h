// The Python classes Ast, Node and Child: a read-only, self-contained copy
// of one parse, handed out by Synthesizer.ast().
//
// A forest snapshot never changes once made, so the Ast, every Node and
// every Child read from it share that one snapshot instead of holding
// copied subtrees: a Node is (snapshot, node id) and everything it shows
// (children, span, text, ...) is read from the first packed alternative of
// that node when asked. The values are those of converting the whole tree
// eagerly, and nothing grows with the depth of the tree but explicit stacks
// (a forest is as deep as its input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/structure/ast.h"
#include "ffi/python/binding/binding.h"
#include "semantics/runtime.h"

namespace tavrel::ffi::python::parse {

using Forest = std::shared_ptr<const engine::structure::ast::FusionAST>;

// Python "Node": one node of a forest, drawn as the tree of its first
// packed alternative.
struct PyNode {
  TAVREL_PY_CLASS("Node");
  Forest forest;
  size_t nodeid = 0;
};

// Python "Child": one child of a node's first packed alternative.
struct PyChild {
  TAVREL_PY_CLASS("Child");
  Forest forest;
  bool is_node = false;
  size_t node = 0;            // node child: its id
  std::string terminal_text;  // terminal: the text of the segments it spans
  bool terminal_complete = false;
};

// Python "Ast": the roots of a forest, its node count and completeness,
// and a runtime clone that resolves evidence ids.
struct PyAst {
  TAVREL_PY_CLASS("Ast");
  Forest forest;
  semantics::runtime::TypingRuntime runtime;
  uint64_t node_count = 0;
  bool complete = false;

  // Takes both the forest and the runtime clone.
  static PyAst from_fusion(engine::structure::ast::FusionAST forest, semantics::runtime::TypingRuntime runtime);
};

// The Node for `id` of `forest` (a missing id gives the placeholder node:
// name "?", evidence 0, span 0..0, rhs 0, not complete, no children).
PyNode fold_node(const Forest& forest, size_t id);

// The surface text of a node: the complete terminals below it, in order,
// joined by one blank; incomplete terminals and empty parts are left out.
std::string text_from_node(const engine::parse::arena::ParseArena& arena,
                           const std::vector<engine::grammar::Segment>& segments, size_t id);

}  // namespace tavrel::ffi::python::parse
