// _tavrel_testing: a small extension module over the same binding layer as
// tavrel, with classes that reach the conversions, borrows and failure paths
// the shipped classes do not (yet) exercise. Used by test_binding.py only.
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "ffi/python/binding/binding.h"

namespace tavrel::testing {

using namespace tavrel::ffi::python::binding;

// No constructor is registered for Item, so Python gets instances only through Probe's `item`,
// `items` and `maybe_item`.
struct PyItem {
  TAVREL_PY_CLASS("Item");
  std::string label;
};

struct PyProbe {
  TAVREL_PY_CLASS("Probe");
  uint64_t value = 0;
  // Only `append` adds to the log.
  std::vector<std::string> log;
};

// Each registration takes a Python-style signature text first, then a docstring. Docstrings may be
// given as text, as `""`, or as `nullptr`.
TAVREL_PY_DEFINE(PyProbe, cls) {
  cls.constructor("Probe(value=...)", [](uint64_t value) { return PyProbe{value, {}}; });
  cls.getter("value", "The stored number.", [](const PyProbe& self) { return self.value; });
  cls.getter("log", nullptr, [](const PyProbe& self) { return self.log; });
  cls.method("text($self, text)", "Echo.", [](const PyProbe&, std::string_view text) { return std::string(text); });
  cls.method("opt_text($self, text=None)", "", [](const PyProbe&, std::optional<std::string> text) { return text; });
  cls.method("index($self, n)", "", [](const PyProbe&, uint64_t n) { return n; });
  // Separate widths and signedness (`uint64_t`, `uint32_t`, `int64_t`) let tests reach each
  // integer conversion and its range checks.
  cls.method("small($self, n)", "", [](const PyProbe&, uint32_t n) { return n; });
  cls.method("signed($self, n)", "", [](const PyProbe&, int64_t n) { return n; });
  // Returns the negation, so a test can tell a converted bool from an argument passed back
  // untouched.
  cls.method("flag($self, b)", "", [](const PyProbe&, bool b) { return !b; });
  cls.method("texts($self, items)", "", [](const PyProbe&, std::vector<std::string> items) { return items; });
  cls.method("records($self, items)", "",
             [](const PyProbe&, std::vector<std::tuple<std::string, std::optional<std::string>, std::vector<std::string>>>
                    items) { return items; });
  cls.method("pair($self, p)", "", [](const PyProbe&, std::pair<std::string, uint64_t> p) { return p; });
  // Returns all four arguments as a tuple, so tests can see which value each default (`None`,
  // `...`, `""`) produced.
  cls.method("defaults($self, a, b=None, c=..., d=\"\")", "",
             [](const PyProbe&, std::string a, std::optional<std::string> b, std::vector<uint64_t> c, std::string d) {
               return std::make_tuple(a, b, c, d);
             });
  cls.method("set_value($self, n)", "Exclusive borrow.", [](PyProbe& self, uint64_t n) { self.value = n; });
  cls.method("append($self, items)", "Exclusive borrow; converting `items` may run Python code.",
             [](PyProbe& self, std::vector<std::string> items) {
               for (auto& s : items) self.log.push_back(s);
             });
  cls.method("peek($self, n)", "Shared borrow; converting `n` may run Python code.",
             [](const PyProbe& self, uint64_t n) { return self.value + n; });
  // Takes the item as a plain reference, while `labels` takes a vector of `Ref<PyItem>`, so both
  // ways of borrowing a wrapped object are exercised.
  cls.method("label_of($self, item)", "", [](const PyProbe&, const PyItem& item) { return item.label; });
  cls.method("labels($self, items)", "",
             [](const PyProbe&, std::vector<Ref<PyItem>> items) {
               std::vector<std::string> out;
               for (auto& r : items) out.push_back(r->label);
               return out;
             });
  cls.method("item($self, label)", "", [](const PyProbe&, std::string label) { return PyItem{std::move(label)}; });
  cls.method("items($self, n)", "", [](const PyProbe&, uint64_t n) {
    std::vector<PyItem> out;
    for (uint64_t i = 0; i < n; ++i) out.push_back(PyItem{std::to_string(i)});
    return out;
  });
  cls.method("maybe_item($self, label=None)", "", [](const PyProbe&, std::optional<std::string> label) {
    return label ? std::optional<PyItem>(PyItem{*label}) : std::nullopt;
  });
  cls.method("ordered($self)", "", [](const PyProbe&) {
    // Keys are given out of sorted order (z, a, m), so a test can check that `Dict` keeps
    // insertion order. In `sorted_map`, `std::map` iterates its keys sorted, so "a" comes before
    // "b".
    return Dict<std::string, uint64_t>{{{"z", 1}, {"a", 2}, {"m", 3}}};
  });
  cls.method("sorted_map($self)", "", [](const PyProbe&) {
    return std::map<std::string, std::vector<bool>>{{"b", {true, false}}, {"a", {}}};
  });
  // Each kind throws a different category: one of the binding's three exception types, a standard
  // `logic_error`, `bad_alloc`, or a non-exception `int`. Any other kind returns "ok".
  cls.method("fail($self, kind)", "", [](const PyProbe&, std::string kind) -> std::string {
    if (kind == "value") throw ValueError("bad value");
    if (kind == "runtime") throw RuntimeError("bad state");
    if (kind == "type") throw TypeError("bad type");
    if (kind == "logic") throw std::logic_error("invariant violated");
    if (kind == "alloc") throw std::bad_alloc();
    if (kind == "other") throw 42;
    return "ok";
  });
  // A lone `0xFF` byte is not valid UTF-8, so returning it drives the string conversion's failure
  // path.
  cls.method("bad_utf8($self)", "", [](const PyProbe&) { return std::string("\xff"); });
  cls.static_method("make(value, scale=...)", "Static.", [](uint64_t value, uint64_t scale) {
    // A scale of zero counts as 1. For example, make(5, 0) stores 5 and make(5, 3) stores 15.
    return PyProbe{value * (scale ? scale : 1), {}};
  });
  cls.static_method("nothing()", "", []() { return std::string("nothing"); });
  cls.repr([](const PyProbe& self) { return "Probe(" + std::to_string(self.value) + ")"; });
}

TAVREL_PY_DEFINE(PyItem, cls) {
  cls.getter("label", nullptr, [](const PyItem& self) { return self.label; });
  cls.repr([](const PyItem& self) { return "Item('" + self.label + "')"; });
}

namespace {

// Registers both classes in one call, Probe listed before Item.
void add_all(PyObject* module) { add_classes<PyProbe, PyItem>(module); }
int exec(PyObject* module) { return exec_module(module, &add_all); }

// The exec slot runs `add_all` when the module executes. The GIL slot declares that the module
// does not need the GIL, and the zero entry ends the array.
PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&exec)},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};
// Uses multi-phase initialization with no per-module state (`m_size` 0) and no module-level
// functions; everything comes from the slots.
PyModuleDef definition = {PyModuleDef_HEAD_INIT, "_tavrel_testing", "", 0, nullptr, slots, nullptr, nullptr, nullptr};

}  // namespace
}  // namespace tavrel::testing

// `PyModuleDef_Init` only returns the definition. The classes are added later, when Python runs
// the exec slot.
PyMODINIT_FUNC PyInit__tavrel_testing(void) { return PyModuleDef_Init(&tavrel::testing::definition); }
