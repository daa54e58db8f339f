// The extension module's entry point. PyInit_tavrel only hands CPython the
// multi-phase definition; the classes are added by the exec step, in the
// order of the list below, when the module is executed.
#include "ffi/python/binding/binding.h"
#include "ffi/python/grammar.h"
#include "ffi/python/parse.h"
#include "ffi/python/regex.h"
#include "ffi/python/synthesizer.h"
#include "ffi/python/typing.h"

namespace tavrel::ffi::python {

// Adds every class of the module to `module`. This order is the order of
// tavrel.__all__ and of the module's attributes.
void tavrel(PyObject* module) {
  binding::add_classes<grammar::PyGrammar, grammar::PyProduction, grammar::PySymbol, grammar::PySegment, parse::PyAst,
                       parse::PyNode, parse::PyChild, typing::PySynthesizer, typing::PyTerm, typing::PyTypingRule,
                       regex::PyRegex, regex::PyPrefixStatus>(module);
}

namespace {

int exec(PyObject* module) { return binding::exec_module(module, &tavrel); }

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&exec)},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};

PyModuleDef definition = {
    PyModuleDef_HEAD_INIT,
    "tavrel",  // m_name
    "",        // m_doc
    0,         // m_size: no per-module state
    nullptr,   // m_methods: no module functions
    slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

}  // namespace tavrel::ffi::python

PyMODINIT_FUNC PyInit_tavrel(void) { return PyModuleDef_Init(&tavrel::ffi::python::definition); }
