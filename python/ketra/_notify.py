"""Messages sent without waiting for their result: notifications, and sends whose answer comes
back later to a callback."""

import itertools
import threading

from . import _arguments as arg
from ._constants import HWND_BROADCAST
from ._errors import check
from ._library import SEND_CALLBACK, lib


def send_notify_message(hwnd, msg, wparam=0, lparam=0):
    """Sends a message without waiting for the window's procedure. A window of the calling thread
    runs it before this returns; another thread's or process's window gets it queued as a sent
    message and runs it later, and nobody learns its result. Never waits on the receiver for more
    than POST_TIMEOUT_MS (then Error 1460, the message not written). HWND_BROADCAST: every window."""
    check(lib.ketra_send_notify_message(arg.u32("hwnd", hwnd), arg.u32("msg", msg), arg.u64("wparam", wparam),
                                        arg.i64("lparam", lparam)), f"notify window {hwnd}")


# The callables whose answers are awaited, by the key the library hands back. A callback that never
# runs (its window died first) stays here: the library never says so.
_awaited = {}
_keys = itertools.count(1)
_awaited_lock = threading.Lock()


def _answered(key, hwnd, msg, result):
    with _awaited_lock:
        callback, once = _awaited.get(key, (None, True))
        if once:
            _awaited.pop(key, None)
    if callback is not None:
        callback(hwnd, msg, result)


_trampoline = SEND_CALLBACK(_answered)  # one for every call, alive as long as the module


def send_message_callback(hwnd, msg, wparam, lparam, callback):
    """Sends a message and returns at once; once the window has answered, callback(hwnd, msg,
    result) runs on the CALLING thread, the next time that thread takes messages. In Python that
    thread is a window's: call this from a Window's procedure (the callback then runs on that
    window's thread, from its message loop) or from the asyncio loop of an AsyncWindow (from its
    dispatch of pending work). Called from a thread that takes no messages (a plain script's main
    thread), the callback never runs. It never runs either for a message that gets no answer (its
    window dies first). An exception it raises is printed and dropped. Raises Error if the message
    could not be sent (and then the callback never runs)."""
    if not callable(callback):
        raise TypeError("callback must be callable: callback(hwnd, msg, result)")
    args = (arg.u32("hwnd", hwnd), arg.u32("msg", msg), arg.u64("wparam", wparam), arg.i64("lparam", lparam))
    key = next(_keys)
    with _awaited_lock:
        _awaited[key] = (callback, hwnd != HWND_BROADCAST)  # a broadcast's runs once per window
    code = lib.ketra_send_message_callback(*args, _trampoline, key)
    if code != 0:
        with _awaited_lock:
            _awaited.pop(key, None)
    check(code, f"send to window {hwnd} with a callback")
