// Rendering a term in the grammar's own concrete syntax, by the first
// alternative of its label whose nonterminal count equals its arity.
// Iterative: terms can be as deep as the type text that produced them.
#include <string>
#include <vector>

#include "engine/grammar/spg.h"
#include "regex/to_pattern.h"
#include "typing/syntax.h"
#include "typing/term.h"

namespace tavrel::typing::syntax {

namespace {

std::string var_text(const std::string& name) { return "?" + name.substr(0, name.find('#')); }

std::string terminal_text(const engine::grammar::Symbol& s) {
  std::string out;
  for (char c : regex::ops::to_pattern(s.regex))
    if (c != '\\') out.push_back(c);
  return out;
}

// The alternative a constructor renders through, or null for "{}({})".
const engine::grammar::Production* shape_for(const engine::grammar::SPG& g, const term::Term& t) {
  auto it = g.productions.find(t.label());
  if (it == g.productions.end()) return nullptr;
  const size_t n = t.children().size();
  for (const auto& alt : it->second) {
    size_t count = 0;
    for (const auto& sym : alt.rhs) count += sym.is_nonterminal();
    if (count == n) return &alt;
  }
  return nullptr;
}

}  // namespace

std::string render(const engine::grammar::SPG& grammar, const term::Term& root) {
  // Contributions come out in order, so one output buffer serves every
  // level; a frame only remembers where it is and how many pieces it wrote.
  struct Frame {
    const term::Term* term;
    const engine::grammar::Production* shape;  // null: "label(a, b)"
    size_t sym = 0;                            // next symbol of the shape
    size_t child = 0;                          // next child
    size_t pieces = 0;
  };
  std::string out;
  auto separate = [&](Frame& f) {
    if (f.pieces++) out += f.shape ? " " : ", ";
  };
  auto leaf_text = [](const term::Term& t) -> std::string {
    return t.is_var() ? var_text(t.name()) : t.pattern().to_string();
  };
  if (!root.is_con()) return leaf_text(root);

  std::vector<Frame> stack;
  auto open = [&](const term::Term& t) {
    const auto* shape = shape_for(grammar, t);
    if (!shape) out += t.label() + "(";
    stack.push_back({&t, shape});
  };
  open(root);
  while (!stack.empty()) {
    Frame& f = stack.back();
    const auto& kids = f.term->children();
    const term::Term* next = nullptr;
    if (f.shape) {
      while (f.sym < f.shape->rhs.size()) {
        const auto& s = f.shape->rhs[f.sym++];
        separate(f);
        if (s.is_terminal()) {
          out += terminal_text(s);
          continue;
        }
        next = &kids[f.child++];
        break;
      }
    } else if (f.child < kids.size()) {
      separate(f);
      next = &kids[f.child++];
    }
    if (next) {
      if (next->is_con()) open(*next);
      else out += leaf_text(*next);
      continue;
    }
    if (!f.shape) out += ")";
    stack.pop_back();
  }
  return out;
}

}  // namespace tavrel::typing::syntax
