// Term and TypingRule: inspection, text forms and reprs.
#include "ffi/python/typing.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrel::ffi::python::typing {

using tavrel::typing::term::Term;

namespace {
// Indent cap: 2^24, that is 16,777,216 spaces per line.
constexpr uint64_t kMaxIndent = uint64_t{1} << 24;
}  // namespace

TAVREL_PY_DEFINE(PyTerm, cls) {
  cls.method("label($self)", "Constructor label (the nonterminal), or `None` for a hole or leaf.",
             [](const PyTerm& self) -> std::optional<std::string> {
               // Holes and leaves have no label. Only a constructor answers one.
               if (!self.inner.is_con()) return std::nullopt;
               return self.inner.label();
             });
  cls.method("children($self)", "Child terms of a constructor (empty for a hole or leaf).", [](const PyTerm& self) {
    std::vector<PyTerm> out;
    // A hole or a leaf gives an empty list.
    if (!self.inner.is_con()) return out;
    out.reserve(self.inner.children().size());
    for (const Term& child : self.inner.children()) out.push_back(PyTerm{child});
    return out;
  });
  cls.method("is_var($self)", "", [](const PyTerm& self) { return self.inner.is_var(); });
  cls.method("is_leaf($self)", "", [](const PyTerm& self) { return self.inner.is_leaf(); });
  cls.method("is_con($self)", "", [](const PyTerm& self) { return self.inner.is_con(); });
  cls.method("is_ground($self)", "No unification variables: a fully determined type.", [](const PyTerm& self) {
    // has_var covers every depth below a constructor; a leaf holds none.
    return !self.inner.is_var() && !self.inner.has_var();
  });
  cls.repr([](const PyTerm& self) { return "Term(" + self.inner.to_string() + ")"; });
  cls.str([](const PyTerm& self) { return self.inner.to_string(); });
}

TAVREL_PY_DEFINE(PyTypingRule, cls) {
  cls.getter("name", "Rule name.", [](const PyTypingRule& self) { return self.inner.name; });
  // The count is returned as an unsigned 64-bit integer.
  cls.method("premise_count($self)", "Premise count.",
             [](const PyTypingRule& self) { return uint64_t{self.inner.premises.size()}; });
  cls.method("pretty($self, indent)", "Pretty-printed rule text.", [](const PyTypingRule& self, uint64_t indent) {
    // Every line repeats the indent: refuse sizes no text can hold rather
    // than exhaust memory building it.
    if (indent > kMaxIndent) throw binding::OverflowError("indent too large");
    // Past the cap check the value fits a 32-bit size_t, so the cast keeps it unchanged.
    return self.inner.pretty(static_cast<size_t>(indent));
  });
  cls.method("bindings($self)", "Binding names referenced by this rule.", [](const PyTypingRule& self) {
    // The binding names are copied into a list in the order the rule's container iterates them.
    auto used = self.inner.used_bindings();
    return std::vector<std::string>(used.begin(), used.end());
  });
  cls.repr([](const PyTypingRule& self) { return "TypingRule('" + self.inner.name + "')"; });
}

}  // namespace tavrel::ffi::python::typing
