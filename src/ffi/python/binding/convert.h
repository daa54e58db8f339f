// Conversions between Python objects and C++ values, chosen by C++ type.
//
//   C++ parameter type            accepted Python argument
//   std::string                   str (subclasses too), read as UTF-8
//   std::string_view              same, viewing the str's own buffer
//                                 (top-level parameters only)
//   bool                          bool
//   unsigned / signed integers    int or any __index__ object (OverflowError
//                                 when out of range)
//   std::optional<X>              None or X
//   std::vector<X>                any sequence but str, read by iteration
//   std::tuple<X...>, std::pair   a tuple of exactly that many items
//   Ref<PyFoo>                    an instance of PyFoo's class, thread-checked
//                                 and shared-borrowed while the Ref lives
//   Object                        any object
//
//   C++ result type               Python value
//   std::string(_view), char*     new str
//   bool, integers, double        bool, int, float
//   std::optional<X>              None or X
//   std::vector<X>                new list
//   std::tuple / std::pair        tuple
//   Dict<K, V>, std::map, ...     new dict in iteration order
//   a PyClass value               new instance owned by the calling thread
//   Object                        that object
//
// FromPy<T>::convert throws PythonError or a Raise; ToPy<T>::convert
// returns a new reference or throws PythonError.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ffi/python/binding/class_data.h"

namespace tavrel::ffi::python::binding {

template <class T, class = void>
struct FromPy;
template <class T, class = void>
struct ToPy;

// An ordered map for results: becomes a dict filled in vector order.
template <class K, class V>
struct Dict {
  std::vector<std::pair<K, V>> items;
};

// A shared borrow of an instance passed as an argument.
template <PyClass T>
class Ref {
 public:
  // `o` must be an instance of T's class.
  explicit Ref(PyObject* o) : obj_(Object::borrow(o)), borrow_((check_thread(o, type_path_of<T>), o)) {}
  const T& operator*() const noexcept { return Layout<T>::value(obj_.get()); }
  const T* operator->() const noexcept { return &**this; }
  PyObject* object() const noexcept { return obj_.get(); }

 private:
  Object obj_;  // declared first: released after the borrow
  SharedBorrow borrow_;
};

template <class T>
Object to_py(T&& v) {
  return ToPy<std::remove_cvref_t<T>>::convert(std::forward<T>(v));
}

// ---- text -----------------------------------------------------------------

inline std::string_view str_utf8(PyObject* o) {
  if (!PyUnicode_Check(o)) throw_type_mismatch(o, "str");
  Py_ssize_t n = 0;
  const char* s = PyUnicode_AsUTF8AndSize(o, &n);
  if (!s) throw PythonError();  // UnicodeEncodeError for a lone surrogate
  return {s, static_cast<size_t>(n)};
}

template <>
struct FromPy<std::string_view> {
  static std::string_view convert(PyObject* o) { return str_utf8(o); }
};
template <>
struct FromPy<std::string> {
  static std::string convert(PyObject* o) { return std::string(str_utf8(o)); }
};

inline Object str_to_py(std::string_view s) {
  return checked(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}
template <>
struct ToPy<std::string> {
  static Object convert(const std::string& s) { return str_to_py(s); }
};
template <>
struct ToPy<std::string_view> {
  static Object convert(std::string_view s) { return str_to_py(s); }
};
template <>
struct ToPy<const char*> {
  static Object convert(const char* s) { return str_to_py(s); }
};

// ---- bool and numbers --------------------------------------------------------

template <>
struct FromPy<bool> {
  static bool convert(PyObject* o) {
    if (!PyBool_Check(o)) throw_type_mismatch(o, "bool");
    return o == Py_True;
  }
};
template <>
struct ToPy<bool> {
  static Object convert(bool b) { return Object::borrow(b ? Py_True : Py_False); }
};

template <class T>
struct FromPy<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static T convert(PyObject* o) {
    Object index = checked(PyNumber_Index(o));  // TypeError without __index__
    if constexpr (std::is_unsigned_v<T>) {
      unsigned long long v = PyLong_AsUnsignedLongLong(index.get());
      if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw PythonError();
      if (v > std::numeric_limits<T>::max()) throw OverflowError("out of range integral type conversion attempted");
      return static_cast<T>(v);
    } else {
      long long v = PyLong_AsLongLong(index.get());
      if (v == -1 && PyErr_Occurred()) throw PythonError();
      if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
        throw OverflowError("out of range integral type conversion attempted");
      return static_cast<T>(v);
    }
  }
};
template <class T>
struct ToPy<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static Object convert(T v) {
    if constexpr (std::is_unsigned_v<T>) return checked(PyLong_FromUnsignedLongLong(v));
    else return checked(PyLong_FromLongLong(v));
  }
};
template <>
struct ToPy<double> {
  static Object convert(double v) { return checked(PyFloat_FromDouble(v)); }
};

// ---- optional ----------------------------------------------------------------

template <class T>
struct FromPy<std::optional<T>> {
  static std::optional<T> convert(PyObject* o) {
    if (o == Py_None) return std::nullopt;
    return FromPy<T>::convert(o);
  }
};
template <class T>
struct ToPy<std::optional<T>> {
  static Object convert(std::optional<T> v) {
    if (!v) return Object::borrow(Py_None);
    return ToPy<T>::convert(std::move(*v));
  }
};
template <>
struct ToPy<std::nullopt_t> {
  static Object convert(std::nullopt_t) { return Object::borrow(Py_None); }
};

// ---- sequences -------------------------------------------------------------

template <class T>
struct FromPy<std::vector<T>> {
  static_assert(!std::is_same_v<T, std::string_view>, "a nested string_view could outlive its str");
  static std::vector<T> convert(PyObject* o) {
    if (PyUnicode_Check(o)) throw TypeError("a str is not accepted as a sequence of items");
    if (!PySequence_Check(o)) throw_type_mismatch(o, "Sequence");
    std::vector<T> out;
    if (PyList_CheckExact(o)) {
      // Item conversion may run Python code that changes the list: re-read
      // the length every step and hold each item, as iteration does.
      for (Py_ssize_t i = 0; i < PyList_GET_SIZE(o); ++i) {
        Object item = Object::borrow(PyList_GET_ITEM(o, i));
        out.push_back(FromPy<T>::convert(item.get()));
      }
      return out;
    }
    if (PyTuple_CheckExact(o)) {
      out.reserve(static_cast<size_t>(PyTuple_GET_SIZE(o)));
      for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(o); ++i) out.push_back(FromPy<T>::convert(PyTuple_GET_ITEM(o, i)));
      return out;
    }
    Object it = checked(PyObject_GetIter(o));
    while (true) {
      Object item = Object::steal(PyIter_Next(it.get()));
      if (!item) break;
      out.push_back(FromPy<T>::convert(item.get()));
    }
    if (PyErr_Occurred()) throw PythonError();
    return out;
  }
};

template <class T>
struct ToPy<std::vector<T>> {
  static Object convert(std::vector<T> v) {
    Object list = checked(PyList_New(static_cast<Py_ssize_t>(v.size())));
    for (size_t i = 0; i < v.size(); ++i) {
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), ToPy<T>::convert(std::move(v[i])).release());
    }
    return list;
  }
};

// A list of bools without a proxy and an owned reference per item: a mask's
// answer holds one per candidate, hundreds of thousands of them.
template <>
struct ToPy<std::vector<bool>> {
  static Object convert(const std::vector<bool>& v) {
    Object list = checked(PyList_New(static_cast<Py_ssize_t>(v.size())));
    PyObject* const yes = Py_True;
    PyObject* const no = Py_False;
    size_t yeses = 0;
    // Filled through the list's own item array (PySequence_Fast_ITEMS), read
    // once: a list of a vocabulary's size is filled at every mask.
    PyObject** items = PySequence_Fast_ITEMS(list.get());
    for (const bool b : v) {
      *items++ = b ? yes : no;
      yeses += b;
    }
    // The list's references, counted once (a no-op on immortal objects).
    Py_SET_REFCNT(yes, Py_REFCNT(yes) + static_cast<Py_ssize_t>(yeses));
    Py_SET_REFCNT(no, Py_REFCNT(no) + static_cast<Py_ssize_t>(v.size() - yeses));
    return list;
  }
};

// ---- records -----------------------------------------------------------------

namespace detail {
template <class Tuple, size_t... I>
Tuple tuple_from_py(PyObject* o, std::index_sequence<I...>) {
  // Braced initialisation converts the items in order.
  return Tuple{FromPy<std::tuple_element_t<I, Tuple>>::convert(PyTuple_GET_ITEM(o, I))...};
}
void check_record(PyObject* o, size_t expected);
template <class Tuple, size_t... I>
Object tuple_to_py(Tuple&& t, std::index_sequence<I...>) {
  Object out = checked(PyTuple_New(sizeof...(I)));
  using Plain = std::remove_cvref_t<Tuple>;
  ((PyTuple_SET_ITEM(out.get(), I,
                     (ToPy<std::tuple_element_t<I, Plain>>::convert(std::get<I>(std::move(t))).release()))),
   ...);
  return out;
}
}  // namespace detail

template <class... Ts>
struct FromPy<std::tuple<Ts...>> {
  static std::tuple<Ts...> convert(PyObject* o) {
    detail::check_record(o, sizeof...(Ts));
    return detail::tuple_from_py<std::tuple<Ts...>>(o, std::index_sequence_for<Ts...>{});
  }
};
template <class A, class B>
struct FromPy<std::pair<A, B>> {
  static std::pair<A, B> convert(PyObject* o) {
    detail::check_record(o, 2);
    return detail::tuple_from_py<std::pair<A, B>>(o, std::make_index_sequence<2>{});
  }
};
template <class... Ts>
struct ToPy<std::tuple<Ts...>> {
  static Object convert(std::tuple<Ts...> t) {
    return detail::tuple_to_py(std::move(t), std::index_sequence_for<Ts...>{});
  }
};
template <class A, class B>
struct ToPy<std::pair<A, B>> {
  static Object convert(std::pair<A, B> p) { return detail::tuple_to_py(std::move(p), std::make_index_sequence<2>{}); }
};

// ---- maps ----------------------------------------------------------------------

namespace detail {
template <class K, class V, class Range>
Object dict_to_py(Range&& items) {
  Object dict = checked(PyDict_New());
  for (auto&& [k, v] : items) {
    Object key = ToPy<K>::convert(std::move(k));
    Object value = ToPy<V>::convert(std::move(v));
    if (PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) throw PythonError();
  }
  return dict;
}
}  // namespace detail

template <class K, class V>
struct ToPy<Dict<K, V>> {
  static Object convert(Dict<K, V> d) { return detail::dict_to_py<K, V>(d.items); }
};
template <class K, class V, class C, class A>
struct ToPy<std::map<K, V, C, A>> {
  static Object convert(std::map<K, V, C, A> m) { return detail::dict_to_py<K, V>(m); }
};
template <class K, class V, class H, class E, class A>
struct ToPy<std::unordered_map<K, V, H, E, A>> {
  static Object convert(std::unordered_map<K, V, H, E, A> m) { return detail::dict_to_py<K, V>(m); }
};

// ---- instances and raw objects ---------------------------------------------

template <PyClass T>
struct FromPy<Ref<T>> {
  static Ref<T> convert(PyObject* o) {
    PyTypeObject* tp = T::python_class().existing();
    // No subclass can exist, so an exact type test is the isinstance test.
    if (!tp || Py_TYPE(o) != tp) throw_type_mismatch(o, T::python_id.name);
    return Ref<T>(o);
  }
};
template <PyClass T>
struct ToPy<T> {
  static Object convert(T v) { return new_instance(std::move(v)); }
};

template <>
struct FromPy<Object> {
  static Object convert(PyObject* o) { return Object::borrow(o); }
};
template <>
struct ToPy<Object> {
  static Object convert(Object o) {
    if (!o) throw PythonError();
    return o;
  }
};

}  // namespace tavrel::ffi::python::binding
