// Instance layout, owner-thread checks and the borrow counter.
#include "ffi/python/binding/instance.h"

#include <atomic>

namespace tavrel::ffi::python::binding {

namespace {

std::atomic<uint64_t> next_thread_id{1};

// The calling thread's number, 0 until it first asks. Read on every call
// into an instance. The module is loaded with dlopen, so this is dynamic
// TLS (a call to __tls_get_addr, a few ns) rather than initial-exec, which
// would take from the small static TLS surplus that the loader keeps for
// such modules. Constant-initialized with a trivial destructor: no guard.
thread_local uint64_t this_thread_id = 0;

}  // namespace

uint64_t current_thread_id() noexcept {
  uint64_t id = this_thread_id;
  if (id == 0) this_thread_id = id = next_thread_id.fetch_add(1, std::memory_order_relaxed);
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
