"""Sending, posting and broadcasting to windows by handle, and listing the live windows."""

import collections
import ctypes

from . import _arguments as arg
from ._constants import BROADCAST_POST, ERROR_CANCELLED, INFINITE, POST_TIMEOUT_MS
from ._errors import Error, check
from ._interruptible import call_cancellable
from ._library import BROADCAST_CALLBACK, WindowInfo, lib

Delivery = collections.namedtuple("Delivery", "hwnd error result")
Delivery.__doc__ = "One window's outcome of a broadcast: error 0 and the procedure's result, or an error number."

ListedWindow = collections.namedtuple("ListedWindow", "handle pid program class_name title")
ListedWindow.__doc__ = ("A live window: its handle, the owning process's id, that program's name, and the window's "
                        "class name and title.")


def send_message(hwnd, msg, wparam=0, lparam=0, timeout_ms=None):
    """Sends a message and waits until the window's procedure has returned; returns its result.
    With timeout_ms, gives up after that many milliseconds (Error 1460).

    On the main thread, Ctrl-C (any signal whose handler raises) stops the wait at once and raises
    KeyboardInterrupt, and the message is given up as at a time-out: to a window of this process
    it is withdrawn if it has not started; to a window of another process it may still be
    delivered later, and its answer is dropped. A signal whose handler raises nothing ends the
    send with Error 1223."""
    args = (arg.u32("hwnd", hwnd), arg.u32("msg", msg), arg.u64("wparam", wparam), arg.i64("lparam", lparam))
    timeout = INFINITE if timeout_ms is None else arg.u32("timeout_ms", timeout_ms)
    result = ctypes.c_int64()
    code = call_cancellable(lambda cancel_fd: lib.ketra_send_message_cancellable(
        *args, timeout, cancel_fd, ctypes.byref(result)))
    if code == ERROR_CANCELLED:
        raise Error(code, f"send to window {hwnd}: interrupted by a signal")
    check(code, f"send to window {hwnd}")
    return result.value


def post_message(hwnd, msg, wparam=0, lparam=0, timeout_ms=None):
    """Queues a message for the window and returns at once. The process owning the window takes
    it at once unless that process is stopped; the call waits at most timeout_ms milliseconds for
    it (None: POST_TIMEOUT_MS) and then raises Error 1460, the message not queued and never to be."""
    timeout = POST_TIMEOUT_MS if timeout_ms is None else arg.u32("timeout_ms", timeout_ms)
    check(lib.ketra_post_message_timeout(arg.u32("hwnd", hwnd), arg.u32("msg", msg), arg.u64("wparam", wparam),
                                         arg.i64("lparam", lparam), timeout), f"post to window {hwnd}")


def list_windows():
    """Every live window of this user (message-only windows left out), as ListedWindow tuples."""
    capacity = 16
    while True:
        windows = (WindowInfo * capacity)()
        windows[0].size = ctypes.sizeof(WindowInfo)  # the library takes it as every element's size
        count = ctypes.c_size_t()
        check(lib.ketra_list_windows(windows, capacity, ctypes.byref(count)), "list the windows")
        if count.value <= capacity:  # more windows than room: they are listed again, bigger
            return [ListedWindow(w.hwnd, w.pid, w.program.decode("utf-8", "replace"),
                                 w.class_name.decode("utf-8", "replace"), w.title.decode("utf-8", "replace"))
                    for w in windows[:count.value]]
        capacity = count.value + 16


def broadcast(msg, wparam=0, lparam=0, timeout_ms=5000, *, post=False):
    """Sends (or, with post=True, posts) the message to every live window of this user, waiting at
    most timeout_ms for each window's answer (None: for ever), so that one hung window does not
    hold up the rest. Returns a Delivery (hwnd, error, result) for every window reached, in
    handle order."""
    args = (arg.u32("msg", msg), arg.u64("wparam", wparam), arg.i64("lparam", lparam))
    timeout = INFINITE if timeout_ms is None else arg.u32("timeout_ms", timeout_ms)
    deliveries = []

    def keep(_user_data, outcome):
        r = outcome.contents
        deliveries.append(Delivery(r.hwnd, r.error, r.result))

    callback = BROADCAST_CALLBACK(keep)  # lives until the call returns, as the library needs
    check(lib.ketra_broadcast(*args, timeout, BROADCAST_POST if post else 0, callback, None, None), "broadcast")
    return deliveries
