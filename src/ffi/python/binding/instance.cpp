#include "ffi/python/binding/instance.h"

#include <atomic>

namespace tavrel::ffi::python::binding {

uint64_t current_thread_id() noexcept {
  static std::atomic<uint64_t> next{1};
  thread_local uint64_t id = next.fetch_add(1, std::memory_order_relaxed);
  return id;
}

void check_thread(PyObject* o, std::string_view type_path) {
  uint64_t here = current_thread_id();
  uint64_t owner = header(o)->owner;
  if (here == owner) return;
  std::string msg = "assertion `left == right` failed: ";
  msg += type_path;
  msg += " is unsendable, but sent to another thread\n  left: ThreadId(";
  msg += std::to_string(here);
  msg += ")\n right: ThreadId(";
  msg += std::to_string(owner);
  msg += ")";
  throw Panic{std::move(msg)};
}

void report_foreign_drop(std::string_view type_path) noexcept {
  // Runs inside tp_dealloc, possibly while an exception is propagating.
  PyObject* saved = PyErr_GetRaisedException();
  std::string msg;
  try {
    msg.append(type_path).append(" is unsendable, but is being dropped on another thread");
  } catch (...) {
    msg.clear();
  }
  Raise(PyExc_RuntimeError, msg).set();
  PyErr_WriteUnraisable(nullptr);
  PyErr_SetRaisedException(saved);
}

}  // namespace tavrel::ffi::python::binding
