// The binding layer between CPython 3.13 and the engine: everything a
// Python class of tavrel needs, over the plain C API.
//
// Declaring a class (see ffi/python/regex.cpp for a complete one):
//
//   // header: the wrapper holds its own copy of the engine value
//   struct PyFoo {
//     TAVREL_PY_CLASS("Foo");   // the Python name
//     engine::Foo inner;
//   };
//
//   // .cpp, inside PyFoo's namespace
//   TAVREL_PY_DEFINE(PyFoo, cls) {
//     cls.constructor("Foo(text, limit=None)",                   // only for constructible classes
//                     [](std::string_view text, std::optional<uint64_t> limit) { return PyFoo{...}; });
//     cls.method("size($self)", "Number of items.",               // shared borrow
//                [](const PyFoo& self) { return self.inner.size(); });
//     cls.method("push($self, item)", "",                         // T& = exclusive borrow
//                [](PyFoo& self, std::string item) { self.inner.push(item); });
//     cls.method("merge($self, other)", "",                       // instance argument: shared borrow
//                [](const PyFoo& self, const PyFoo& other) { ... });   // (or Ref<PyFoo>)
//     cls.static_method("build(items, name=None)", "Doc body.",   // no instance
//                       [](std::vector<std::tuple<std::string, uint64_t>> items,
//                          std::optional<std::string> name) -> PyFoo { ... });
//     cls.getter("name", "Doc or nullptr.", [](const PyFoo& self) { return self.inner.name; });
//     cls.repr([](const PyFoo& self) { return "Foo(" + ... + ")"; });
//     cls.str(...);
//   }
//
//   // ffi/python/module.cpp: the class's place in the module's class list,
//   // whose order is the order of tavrel.__all__
//   binding::add_classes<..., foo::PyFoo>(module);
//
// A class without a constructor cannot be instantiated from Python and has
// no docstring. Members appear in the class in declaration order. Parameter names and
// defaults come from the text signature; an omitted parameter gets the
// value-initialised C++ default (empty list, empty text, std::nullopt), so
// "start=None" is std::optional<std::string> and "rules=..." a std::vector.
// Argument and result conversions follow the C++ types (convert.h);
// std::string_view parameters view the argument's own buffer and are allowed
// only at the top level (use std::string inside lists and records).
//
// Failing: `throw ValueError("...")` / RuntimeError / TypeError (error.h)
// raises that exception with that text, without an argument note. Any other
// exception is an internal stop and becomes pyo3_runtime.PanicException.
// Results that are engine values are returned as the wrapper struct (a new
// instance owned by the calling thread), std::vector of them (a list),
// Dict<K, V> (a dict in order), std::optional (None), std::tuple (a tuple).
#pragma once

#include "ffi/python/binding/class.h"
#include "ffi/python/binding/convert.h"
#include "ffi/python/binding/error.h"
