// Binding a call's arguments to the parameters of a text signature.
#include "ffi/python/binding/signature.h"

#include <stdexcept>

#include "ffi/python/binding/convert.h"
#include "ffi/python/binding/error.h"

namespace tavrel::ffi::python::binding {

namespace {

// Only spaces are stripped; tabs and other whitespace stay.
std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'".
std::string quoted_list(const std::vector<std::string_view>& names) {
  std::string out;
  // Three names give "'a', 'b', and 'c'": each later name gets a comma, then " and " before the
  // last one. With two names there is no comma: "'a' and 'b'".
  for (size_t i = 0; i < names.size(); ++i) {
    if (i != 0) {
      if (names.size() > 2) out += ',';
      out += i + 1 == names.size() ? " and " : " ";
    }
    out += '\'';
    out += names[i];
    out += '\'';
  }
  return out;
}

[[noreturn]] void too_many_positional(const Signature& sig, Py_ssize_t given) {
  size_t max = sig.params.size();
  size_t min = 0;
  while (min < max && !sig.has_default[min]) ++min;
  std::string msg = sig.full_name + " takes ";
  if (min != max) msg += "from " + std::to_string(min) + " to ";
  msg += std::to_string(max) + (max == 1 && min == max ? " positional argument" : " positional arguments");
  msg += " but " + std::to_string(given) + (given == 1 ? " was given" : " were given");
  throw TypeError(std::move(msg));
}

void assign_keyword(const Signature& sig, PyObject* name, PyObject* value, PyObject** slots) {
  for (size_t i = 0; i < sig.params.size(); ++i) {
    // A non-str keyword name matches nothing and falls through to the unexpected-keyword error.
    if (PyUnicode_Check(name) && PyUnicode_EqualToUTF8(name, sig.params[i].c_str())) {
      // Positional arguments are stored first, so a keyword naming a parameter already filled by
      // position is reported here.
      if (slots[i]) throw TypeError(sig.full_name + " got multiple values for argument '" + sig.params[i] + "'");
      slots[i] = value;
      return;
    }
  }
  Object text = checked(PyObject_Str(name));
  throw TypeError(sig.full_name + " got an unexpected keyword argument '" + std::string(str_utf8(text.get())) + "'");
}

void check_missing(const Signature& sig, PyObject** slots) {
  std::vector<std::string_view> missing;
  for (size_t i = 0; i < sig.params.size(); ++i) {
    // Missing names are listed in signature order.
    if (!slots[i] && !sig.has_default[i]) missing.push_back(sig.params[i]);
  }
  if (missing.empty()) return;
  std::string msg = sig.full_name + " missing " + std::to_string(missing.size()) + " required positional " +
                    (missing.size() == 1 ? "argument: " : "arguments: ") + quoted_list(missing);
  throw TypeError(std::move(msg));
}

}  // namespace

Signature parse_text_signature(std::string_view text, std::string_view class_name, std::string_view callable_name) {
  size_t open = text.find('(');
  if (open == std::string_view::npos || text.empty() || text.back() != ')')
    throw std::logic_error("binding: malformed text signature: " + std::string(text));
  Signature sig;
  sig.name = std::string(trim(text.substr(0, open)));
  if (sig.name.empty()) throw std::logic_error("binding: text signature without a name: " + std::string(text));
  sig.full_name = std::string(class_name) + "." + std::string(callable_name.empty() ? sig.name : callable_name) + "()";

  std::string_view inner = text.substr(open + 1, text.size() - open - 2);
  std::vector<std::string_view> items;
  size_t start = 0;
  char quote = 0;
  // The loop runs one position past the end and treats it as a ',', so the last item is pushed
  // too. Commas inside a quoted default do not split, and a backslash inside quotes skips the next
  // character.
  for (size_t i = 0; i <= inner.size(); ++i) {
    char c = i < inner.size() ? inner[i] : ',';
    if (quote) {
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    else if (c == ',') {
      items.push_back(trim(inner.substr(start, i - start)));
      start = i + 1;
    }
  }
  // "name()" yields a single empty item, which means no parameters.
  if (items.size() == 1 && items[0].empty()) items.clear();
  for (size_t i = 0; i < items.size(); ++i) {
    std::string_view item = items[i];
    // "$self" counts only as the first item. Anywhere else its '$' is rejected below, as are
    // "*args", "**kwargs" and "/".
    if (i == 0 && item == "$self") {
      sig.has_self = true;
      continue;
    }
    size_t eq = item.find('=');
    std::string_view pname = trim(item.substr(0, eq));
    if (pname.empty() || pname.front() == '$' || pname.front() == '*' || pname == "/")
      throw std::logic_error("binding: unsupported parameter in " + std::string(text));
    bool def = eq != std::string_view::npos;
    if (!def && !sig.has_default.empty() && sig.has_default.back())
      throw std::logic_error("binding: required parameter after a default in " + std::string(text));
    sig.params.emplace_back(pname);
    sig.has_default.push_back(def);
  }
  return sig;
}

// Slots are never cleared here: the caller must pass them null, because both the duplicate check
// and check_missing treat a non-null slot as given.
void bind_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** slots) {
  if (static_cast<size_t>(nargs) > sig.params.size()) too_many_positional(sig, nargs);
  for (Py_ssize_t i = 0; i < nargs; ++i) slots[i] = args[i];
  if (kwnames) {
    Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
    // In the vectorcall layout the keyword values follow the positional ones, so the value for
    // kwnames[k] is args[nargs + k].
    for (Py_ssize_t k = 0; k < nkw; ++k) assign_keyword(sig, PyTuple_GET_ITEM(kwnames, k), args[nargs + k], slots);
  }
  check_missing(sig, slots);
}

void bind_arguments(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** slots) {
  Py_ssize_t nargs = PyTuple_GET_SIZE(args);
  if (static_cast<size_t>(nargs) > sig.params.size()) too_many_positional(sig, nargs);
  for (Py_ssize_t i = 0; i < nargs; ++i) slots[i] = PyTuple_GET_ITEM(args, i);
  if (kwargs) {
    Py_ssize_t pos = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwargs, &pos, &key, &value)) assign_keyword(sig, key, value, slots);
  }
  check_missing(sig, slots);
}

}  // namespace tavrel::ffi::python::binding
