// Ast, Node and Child: views over one shared forest snapshot.
#include "ffi/python/parse.h"

#include <optional>
#include <utility>
#include <vector>

namespace tavrel::ffi::python::parse {

using engine::parse::arena::ArenaChild;
using engine::parse::arena::ArenaNode;
using engine::parse::arena::NodeStatus;
using engine::parse::arena::ParseArena;
using engine::parse::arena::StoredAlt;

namespace {

// A lexeme with no value over the segments yields "", so a terminal child always has a string,
// possibly empty.
std::string lexeme_text(const engine::parse::arena::Lexeme& lexeme,
                        const std::vector<engine::grammar::Segment>& segments) {
  return lexeme.value(segments).value_or(std::string());
}

// Looks the id up in the shared arena each time; the result is null for a missing id. Every
// accessor below checks for that and falls back to placeholder values.
const ArenaNode* node_of(const PyNode& n) { return n.forest->arena.node(n.nodeid); }

// Null when the node is missing or the arena stores no alternative for it. Every view reads only
// this first packed alternative.
const StoredAlt* first_alt(const PyNode& n) {
  const ArenaNode* node = node_of(n);
  return node ? n.forest->arena.first_alt_of(*node) : nullptr;
}

// Complete requires all three conditions: the node exists, its status is not Partial, and settled
// is non-zero.
bool node_complete(const PyNode& n) {
  const ArenaNode* node = node_of(n);
  return node && node->status != NodeStatus::Partial && node->settled != 0;
}

// Returns "?" for a missing node and for an nt index at or past the end of the grammar's
// nonterminal list.
std::string nt_name(const PyNode& n) {
  const ArenaNode* node = node_of(n);
  const auto& names = n.forest->grammar.nonterminals;
  if (!node || node->nt >= names.size()) return "?";
  return names[node->nt];
}

// Looks up the length of the production the first alternative was built from, by (nt, alt). This
// can differ from child_count, which counts stored children. It is 0 when either lookup fails.
uint64_t rhs_len(const PyNode& n) {
  const StoredAlt* alt = first_alt(n);
  if (!alt) return 0;
  const auto* production = n.forest->grammar.prod_ref(alt->nt, alt->alt);
  return production ? production->rhs.size() : 0;
}

// Node children keep only the shared forest and the child id, with empty text and false. Terminal
// children get their text and completeness copied now.
std::vector<PyChild> children_of(const PyNode& n) {
  std::vector<PyChild> out;
  const StoredAlt* alt = first_alt(n);
  if (!alt) return out;
  out.reserve(alt->children.size());
  for (const ArenaChild& c : alt->children) {
    if (c.is_node()) {
      out.push_back(PyChild{n.forest, true, c.node, std::string(), false});
    } else {
      out.push_back(PyChild{n.forest, false, 0, lexeme_text(c.lexeme, n.forest->segments), c.lexeme.complete != 0});
    }
  }
  return out;
}

std::string text_of(const PyNode& n) { return text_from_node(n.forest->arena, n.forest->segments, n.nodeid); }

const char* flag(bool b) { return b ? "true" : "false"; }

}  // namespace

// No lookup is made here; an invalid id is noticed only when a member of the Node is read.
PyNode fold_node(const Forest& forest, size_t id) { return PyNode{forest, id}; }

std::string text_from_node(const ParseArena& arena, const std::vector<engine::grammar::Segment>& segments, size_t id) {
  return engine::structure::ast::join_terminal_texts(arena, segments, id, lexeme_text);
}

// Completeness and node count are read before the forest is moved into the shared const snapshot,
// after which it can no longer be changed.
PyAst PyAst::from_fusion(engine::structure::ast::FusionAST forest, semantics::runtime::TypingRuntime runtime) {
  const bool complete = forest.is_complete();
  const uint64_t count = forest.arena.node_count();
  return PyAst{std::make_shared<const engine::structure::ast::FusionAST>(std::move(forest)), std::move(runtime), count,
               complete};
}

TAVREL_PY_DEFINE(PyAst, cls) {
  // Each access builds new Node values; they share the snapshot and hold only root ids.
  cls.getter("roots", "Root nodes of the parse forest.", [](const PyAst& self) {
    std::vector<PyNode> out;
    out.reserve(self.forest->roots.size());
    for (size_t root : self.forest->roots) out.push_back(fold_node(self.forest, root));
    return out;
  });
  cls.method("node_count($self)", "Total arena node count.", [](const PyAst& self) { return self.node_count; });
  cls.method("is_complete($self)", "Whether any root is a complete parse.",
             [](const PyAst& self) { return self.complete; });
  cls.getter("input", "The input string that was parsed.", [](const PyAst& self) { return self.forest->input; });
  // The id is narrowed to size_t before lookup. If the runtime clone has no type for the id, None
  // is returned.
  cls.method("type_of($self, evidence)", "Resolve an evidence ID to a type string.",
             [](const PyAst& self, uint64_t evidence) -> std::optional<std::string> {
               auto ty = self.runtime.evidence_of(static_cast<size_t>(evidence));
               if (!ty) return std::nullopt;
               return ty->to_string();
             });
  cls.repr([](const PyAst& self) {
    return "Ast(roots=" + std::to_string(self.forest->roots.size()) + ", nodes=" + std::to_string(self.node_count) +
           ", complete=" + flag(self.complete) + ")";
  });
}

TAVREL_PY_DEFINE(PyNode, cls) {
  // The stored id is returned even when it names no node.
  cls.getter("nodeid", nullptr, [](const PyNode& self) { return uint64_t{self.nodeid}; });
  cls.getter("evidence", nullptr, [](const PyNode& self) {
    const ArenaNode* node = node_of(self);
    // A missing node reports evidence 0, the same value the placeholder node uses.
    return uint64_t{node ? node->evidence : 0};
  });
  cls.method("is_complete($self)", "", [](const PyNode& self) { return node_complete(self); });
  cls.getter("text", nullptr, [](const PyNode& self) { return text_of(self); });
  cls.method("nt_name($self)", "", [](const PyNode& self) { return nt_name(self); });
  cls.getter("start", nullptr, [](const PyNode& self) {
    const ArenaNode* node = node_of(self);
    return node ? node->start : uint32_t{0};
  });
  cls.getter("end", nullptr, [](const PyNode& self) {
    const ArenaNode* node = node_of(self);
    return node ? node->end : uint32_t{0};
  });
  // Counts the children actually stored in the first alternative, 0 when there is none.
  cls.method("child_count($self)", "", [](const PyNode& self) {
    const StoredAlt* alt = first_alt(self);
    return uint64_t{alt ? alt->children.size() : 0};
  });
  cls.getter("rhs", nullptr, [](const PyNode& self) { return rhs_len(self); });
  cls.getter("children", nullptr, [](const PyNode& self) { return children_of(self); });
  // The text is built fresh from the snapshot for every repr.
  cls.repr([](const PyNode& self) {
    const ArenaNode* node = node_of(self);
    const StoredAlt* alt = first_alt(self);
    return "Node(id=" + std::to_string(self.nodeid) + ", eid=" + std::to_string(node ? node->evidence : 0) +
           ", complete=" + flag(node_complete(self)) + ", text='" + text_of(self) +
           "', children=" + std::to_string(alt ? alt->children.size() : 0) + ")";
  });
}

TAVREL_PY_DEFINE(PyChild, cls) {
  cls.getter("kind", nullptr, [](const PyChild& self) { return std::string(self.is_node ? "node" : "terminal"); });
  // Terminal children give None. Node children produce a new Node over the same snapshot.
  cls.getter("node", nullptr, [](const PyChild& self) -> std::optional<PyNode> {
    if (!self.is_node) return std::nullopt;
    return fold_node(self.forest, self.node);
  });
  cls.method("terminal_text($self)", "", [](const PyChild& self) -> std::optional<std::string> {
    if (self.is_node) return std::nullopt;
    return self.terminal_text;
  });
  cls.method("terminal_complete($self)", "", [](const PyChild& self) -> std::optional<bool> {
    if (self.is_node) return std::nullopt;
    return self.terminal_complete;
  });
  // Terminal text is quoted without escaping.
  cls.repr([](const PyChild& self) {
    if (self.is_node) return "Child::Node(" + std::to_string(self.node) + ")";
    return "Child::Terminal('" + self.terminal_text + "')";
  });
}

}  // namespace tavrel::ffi::python::parse
