// Instance layout, owner-thread checks and the borrow counter.
#include "ffi/python/binding/instance.h"

#include <atomic>

namespace tavrel::ffi::python::binding {

namespace {

std::atomic<uint64_t> next_thread_id{1};

}  // namespace

// The module is loaded with dlopen, so this is dynamic TLS (a call to
// __tls_get_addr, a few ns) rather than initial-exec, which would take from
// the small static TLS surplus that the loader keeps for such modules.
// Constant-initialized with a trivial destructor: no guard on access.
constinit thread_local uint64_t detail::this_thread_id = 0;

uint64_t detail::number_this_thread() noexcept {
  return this_thread_id = next_thread_id.fetch_add(1, std::memory_order_relaxed);
}

void sent_to_another_thread(PyObject* o, std::string_view type_path) {
  std::string msg = "assertion `left == right` failed: ";
  msg += type_path;
  msg += " is unsendable, but sent to another thread\n  left: ThreadId(";
  msg += std::to_string(current_thread_id());
  msg += ")\n right: ThreadId(";
  msg += std::to_string(header(o)->owner);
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
