"""Helpers shared by the tests of several classes."""

import threading


def run_in_thread(fn):
    """Runs fn on a new thread: {"value": result} or {"error": exception}."""
    out = {}

    def target():
        try:
            out["value"] = fn()
        except BaseException as e:  # noqa: BLE001
            out["error"] = e

    th = threading.Thread(target=target)
    th.start()
    th.join()
    return out


def error_on_thread(fn):
    """The exception fn raises on a new thread, or None."""
    return run_in_thread(fn).get("error")


class Seq:
    """A sequence by item access alone (not registered as an ABC); `hook`
    runs on every item read."""

    def __init__(self, items, hook=None):
        self.items, self.hook = items, hook

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        if self.hook:
            self.hook()
        return self.items[i]
