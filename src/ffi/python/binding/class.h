// Declaring a Python class: a ClassBuilder fills the method table, the
// getters, the constructor and the repr/str slots from plain C++ lambdas.
// The lambda's parameter types choose the argument conversions (convert.h)
// and its return type the result conversion; the text signature names the
// parameters and their defaults. Each generated entry point runs the steps
// of a call in order: bind arguments, check the owner thread, borrow the
// instance, convert arguments (adding "while processing '<name>'" to a
// conversion error), run the body, convert the result -- and turns every
// C++ exception into a Python one on the way out.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "ffi/python/binding/convert.h"
#include "ffi/python/binding/signature.h"

namespace tavrel::ffi::python::binding {

namespace detail {

template <class F>
struct Callable : Callable<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct Callable<R (C::*)(A...) const> {
  using result = R;
  using args = std::tuple<A...>;
  static constexpr size_t arity = sizeof...(A);
};
template <class C, class R, class... A>
struct Callable<R (C::*)(A...) const noexcept> : Callable<R (C::*)(A...) const> {};

template <class F, size_t I>
using arg_t = std::tuple_element_t<I, typename Callable<F>::args>;

// How a parameter is held while the body runs: by value, or for an
// instance of a class, as a Ref (thread-checked, shared-borrowed).
template <class A, class = void>
struct Param {
  using holder = std::remove_cvref_t<A>;
  static holder&& pass(holder& h) noexcept { return std::move(h); }
};
template <class A>
struct Param<A, std::enable_if_t<PyClass<std::remove_cvref_t<A>>>> {
  using T = std::remove_cvref_t<A>;
  static_assert(!std::is_reference_v<A> || std::is_const_v<std::remove_reference_t<A>>,
                "instance arguments are shared borrows: take them as const T& or Ref<T>");
  using holder = Ref<T>;
  static const T& pass(holder& h) noexcept { return *h; }
};
template <class F, size_t I>
using holder_t = typename Param<arg_t<F, I>>::holder;

template <class H>
H convert_param(PyObject* slot, const Signature& sig, size_t i) {
  if (!slot) {
    if constexpr (std::is_default_constructible_v<H>) return H{};
    else throw std::logic_error("binding: no default value for '" + sig.params[i] + "'");
  }
  try {
    return FromPy<H>::convert(slot);
  } catch (PythonError& e) {
    add_argument_note(e, sig.params[i]);
    throw;
  } catch (const Raise& r) {
    PythonError e = r.to_python();
    add_argument_note(e, sig.params[i]);
    throw e;
  }
}

// Converts the parameters after the first `Skip` (in order), runs the body
// with `pre...` in front of them and hands a non-void result to `finish`.
template <class F, size_t Skip, class Finish, class... Pre>
Object call_body(const Signature& sig, PyObject* const* slots, Finish&& finish, Pre&... pre) {
  using C = Callable<F>;
  return [&]<size_t... I>(std::index_sequence<I...>)->Object {
    // Braced initialisation converts the arguments left to right.
    std::tuple<holder_t<F, Skip + I>...> held{convert_param<holder_t<F, Skip + I>>(slots[I], sig, I)...};
    if constexpr (std::is_void_v<typename C::result>) {
      F{}(pre..., Param<arg_t<F, Skip + I>>::pass(std::get<I>(held))...);
      return Object::borrow(Py_None);
    } else {
      return finish(F{}(pre..., Param<arg_t<F, Skip + I>>::pass(std::get<I>(held))...));
    }
  }
  (std::make_index_sequence<C::arity - Skip>{});
}

inline constexpr auto to_py_finish = [](auto&& r) { return to_py(std::forward<decltype(r)>(r)); };

template <class F, size_t Skip>
void validate(const Signature& sig) {
  using C = Callable<F>;
  if (C::arity - Skip != sig.params.size())
    throw std::logic_error("binding: " + sig.full_name + " declares " + std::to_string(sig.params.size()) +
                           " parameters but its body takes " + std::to_string(C::arity - Skip));
  [&]<size_t... I>(std::index_sequence<I...>) {
    constexpr bool defaultable[] = {true, std::is_default_constructible_v<holder_t<F, Skip + I>>...};
    for (size_t i = 0; i < sig.params.size(); ++i) {
      if (sig.has_default[i] && !defaultable[i + 1])
        throw std::logic_error("binding: no default value for '" + sig.params[i] + "' of " + sig.full_name);
    }
  }
  (std::make_index_sequence<C::arity - Skip>{});
}

template <class Thunk>
void install_signature(Signature sig) {
  if (Thunk::sig) throw std::logic_error("binding: one body registered twice (" + sig.full_name + ")");
  Thunk::sig = new Signature(std::move(sig));  // lives as long as the type
}

template <PyClass T, class F>
struct MethodThunk {
  static inline const Signature* sig = nullptr;
  using Self = arg_t<F, 0>;
  static_assert(std::is_lvalue_reference_v<Self> && std::is_same_v<std::remove_cvref_t<Self>, T>,
                "a method's first parameter is its instance: const T& (shared borrow) or T& (exclusive)");
  static constexpr bool exclusive = !std::is_const_v<std::remove_reference_t<Self>>;

  static Object run(PyObject* self, PyObject* const* slots) {
    check_thread(self, type_path_of<T>);
    if constexpr (exclusive) {
      ExclusiveBorrow borrow(self);
      T& value = Layout<T>::value(self);
      return call_body<F, 1>(*sig, slots, to_py_finish, value);
    } else {
      SharedBorrow borrow(self);
      const T& value = Layout<T>::value(self);
      return call_body<F, 1>(*sig, slots, to_py_finish, value);
    }
  }
  static PyObject* fastcall(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    try {
      PyObject* slots[Callable<F>::arity] = {};
      bind_arguments(*sig, args, nargs, kwnames, slots);
      return run(self, slots).release();
    } catch (...) {
      translate_current_exception(sig->full_name);
      return nullptr;
    }
  }
  static PyObject* noargs(PyObject* self, PyObject*) noexcept {
    try {
      return run(self, nullptr).release();
    } catch (...) {
      translate_current_exception(sig->full_name);
      return nullptr;
    }
  }
};

template <class F>
struct StaticThunk {
  static inline const Signature* sig = nullptr;
  static PyObject* fastcall(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    try {
      PyObject* slots[Callable<F>::arity + 1] = {};
      bind_arguments(*sig, args, nargs, kwnames, slots);
      return call_body<F, 0>(*sig, slots, to_py_finish).release();
    } catch (...) {
      translate_current_exception(sig->full_name);
      return nullptr;
    }
  }
};

template <PyClass T, class F>
struct CtorThunk {
  static inline const Signature* sig = nullptr;
  static_assert(std::is_same_v<typename Callable<F>::result, T>, "a constructor body returns the new value");
  static PyObject* tp_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
    try {
      PyObject* slots[Callable<F>::arity + 1] = {};
      bind_arguments(*sig, args, kwargs, slots);
      auto make = [type](T&& value) { return new_instance_of(type, std::move(value)); };
      return call_body<F, 0>(*sig, slots, make).release();
    } catch (...) {
      translate_current_exception(sig->full_name);
      return nullptr;
    }
  }
};

// Getters, __repr__ and __str__: a shared borrow and no arguments.
template <PyClass T, class F>
struct UnaryThunk {
  static inline const std::string* where = nullptr;
  static_assert(Callable<F>::arity == 1 && std::is_same_v<arg_t<F, 0>, const T&>,
                "getters, repr and str take the instance as const T&");
  static PyObject* call(PyObject* self) noexcept {
    try {
      check_thread(self, type_path_of<T>);
      SharedBorrow borrow(self);
      const T& value = Layout<T>::value(self);
      return to_py(F{}(value)).release();
    } catch (...) {
      translate_current_exception(where ? std::string_view(*where) : std::string_view("?"));
      return nullptr;
    }
  }
  static PyObject* get(PyObject* self, void*) noexcept { return call(self); }
  static void install(std::string w) {
    if (where) throw std::logic_error("binding: one body registered twice (" + w + ")");
    where = new std::string(std::move(w));
  }
};

template <class Fn>
PyCFunction as_cfunction(Fn fn) noexcept {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn));
}

}  // namespace detail

// Fills one class's tables; see binding.h for the pattern.
template <PyClass T>
class ClassBuilder {
 public:
  explicit ClassBuilder(ClassData& data) : d_(data) {}

  // `Class(a, b=...)`: the body returns the new T. The class docstring is
  // the text signature, "--" and an empty body.
  template <class F>
  void constructor(std::string_view text_signature, F) {
    Signature sig = detail_signature(text_signature, "__new__");
    if (sig.has_self || sig.name != T::python_id.name)
      throw std::logic_error("binding: constructor signature must be " + std::string(T::python_id.name) + "(...)");
    detail::validate<F, 0>(sig);
    detail::install_signature<detail::CtorThunk<T, F>>(std::move(sig));
    d_.set_new(&detail::CtorThunk<T, F>::tp_new, d_.keep(std::string(text_signature) + "\n--\n\n"));
  }

  // `name($self, a, ...)`: the body takes `const T&` (shared borrow) or
  // `T&` (exclusive borrow), then the parameters.
  template <class F>
  void method(std::string_view text_signature, std::string_view doc_body, F) {
    Signature sig = detail_signature(text_signature);
    if (!sig.has_self) throw std::logic_error("binding: a method's text signature starts with $self");
    detail::validate<F, 1>(sig);
    d_.claim_name(sig.name);
    const char* name = d_.keep(sig.name);
    bool noargs = sig.params.empty();
    detail::install_signature<detail::MethodThunk<T, F>>(std::move(sig));
    PyMethodDef def{name, nullptr, 0, docstring(text_signature, doc_body)};
    if (noargs) {
      def.ml_meth = detail::as_cfunction(&detail::MethodThunk<T, F>::noargs);
      def.ml_flags = METH_NOARGS;
    } else {
      def.ml_meth = detail::as_cfunction(&detail::MethodThunk<T, F>::fastcall);
      def.ml_flags = METH_FASTCALL | METH_KEYWORDS;
    }
    d_.add_method(def);
  }

  // `name(a, ...)` without $self: no instance, no thread check, no borrow.
  template <class F>
  void static_method(std::string_view text_signature, std::string_view doc_body, F) {
    Signature sig = detail_signature(text_signature);
    if (sig.has_self) throw std::logic_error("binding: a static method has no $self");
    detail::validate<F, 0>(sig);
    d_.claim_name(sig.name);
    const char* name = d_.keep(sig.name);
    detail::install_signature<detail::StaticThunk<F>>(std::move(sig));
    d_.add_method(PyMethodDef{name, detail::as_cfunction(&detail::StaticThunk<F>::fastcall),
                              METH_STATIC | METH_FASTCALL | METH_KEYWORDS, docstring(text_signature, doc_body)});
  }

  // A read-only attribute; `doc` may be null (no docstring).
  template <class F>
  void getter(std::string_view name, const char* doc, F) {
    d_.claim_name(name);
    detail::UnaryThunk<T, F>::install(std::string(T::python_id.name) + "." + std::string(name));
    d_.add_getset(PyGetSetDef{d_.keep(std::string(name)), &detail::UnaryThunk<T, F>::get, nullptr,
                              doc ? d_.keep(doc) : nullptr, nullptr});
  }

  template <class F>
  void repr(F) {
    detail::UnaryThunk<T, F>::install(std::string(T::python_id.name) + ".__repr__()");
    d_.set_repr(&detail::UnaryThunk<T, F>::call);
  }

  template <class F>
  void str(F) {
    detail::UnaryThunk<T, F>::install(std::string(T::python_id.name) + ".__str__()");
    d_.set_str(&detail::UnaryThunk<T, F>::call);
  }

 private:
  Signature detail_signature(std::string_view text_signature, std::string_view callable = {}) {
    return parse_text_signature(text_signature, T::python_id.name, callable);
  }
  const char* docstring(std::string_view text_signature, std::string_view body) {
    std::string doc(text_signature);
    doc += "\n--\n\n";
    doc += body;
    return d_.keep(std::move(doc));
  }

  ClassData& d_;
};

// ---- registration ------------------------------------------------------------

// Adds one class to a module: creates its type if needed, appends its name
// to __all__ (creating the list when absent) and sets the attribute.
void add_class(PyObject* module, ClassData& cls);

// Adds the classes in the order given, which is their order in __all__;
// stops at the first failure.
template <PyClass... Ts>
void add_classes(PyObject* module) {
  (add_class(module, Ts::python_class()), ...);
}

// The body of a Py_mod_exec slot: checks that it got a module in the main
// interpreter, runs `body`, and turns any failure into the import's error.
int exec_module(PyObject* module, void (*body)(PyObject* module)) noexcept;

}  // namespace tavrel::ffi::python::binding

// Inside a wrapper struct: makes it a Python class with this Python name.
#define TAVREL_PY_CLASS(name)                                               \
  static constexpr ::tavrel::ffi::python::binding::ClassId python_id{name}; \
  static ::tavrel::ffi::python::binding::ClassData& python_class()

// In the class's .cpp, in the struct's namespace, followed by the body that
// declares the members through `builder`.
#define TAVREL_PY_DEFINE(T, builder)                                                                           \
  static void tavrel_py_define_##T(::tavrel::ffi::python::binding::ClassBuilder<T>& builder);                  \
  ::tavrel::ffi::python::binding::ClassData& T::python_class() {                                               \
    static ::tavrel::ffi::python::binding::ClassData* data =                                                   \
        ::tavrel::ffi::python::binding::make_class_data<T>(+[](::tavrel::ffi::python::binding::ClassData& d) { \
          ::tavrel::ffi::python::binding::ClassBuilder<T> b(d);                                                \
          tavrel_py_define_##T(b);                                                                             \
        });                                                                                                    \
    return *data;                                                                                              \
  }                                                                                                            \
  static void tavrel_py_define_##T(::tavrel::ffi::python::binding::ClassBuilder<T>& builder)
