"""Timers of the calling thread: every period a window gets WM_TIMER (wparam = the timer's id), or
a callback runs when the thread's loop dispatches that message (a ketra.Window's loop does)."""

import ctypes
import logging
import operator
import threading

from . import _arguments as arg
from ._errors import check
from ._library import TIMER_PROC, lib

_log = logging.getLogger("ketra")

_U64_MAX = 0xFFFFFFFFFFFFFFFF

# The C entry points of the timers that have a callback, by (thread, hwnd, id): ctypes frees one
# with its object, so it is kept as long as its timer may fire.
_callbacks = {}
_callbacks_lock = threading.Lock()


def _u64(name, value):
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an integer, not a bool")
    value = operator.index(value)
    if not 0 <= value <= _U64_MAX:
        raise ValueError(f"{name} must be from 0 to {_U64_MAX} (64 bits, unsigned), not {value}")
    return value


def set_timer(hwnd, timer_id, ms, callback=None):
    """Sets (or replaces, restarting its period) the timer timer_id of window hwnd, firing every ms
    milliseconds (10 at least), and returns its id; hwnd 0 sets a timer of the calling thread and
    returns a new id. Without a callback the window's procedure gets WM_TIMER; with one,
    callback(hwnd, timer_id) runs instead when the loop dispatches it (an exception it raises is
    logged, logger "ketra"). Call it on the thread that owns the window: from its procedure, for a
    ketra.Window. Raises Error: ERROR_ACCESS_DENIED (another thread's window),
    ERROR_INVALID_WINDOW_HANDLE."""
    hwnd = arg.u32("hwnd", hwnd)
    timer_id = _u64("timer_id", timer_id)
    ms = arg.u32("ms", ms)
    entry = None
    if callback is not None:
        if not callable(callback):
            raise TypeError("callback must be callable: callback(hwnd, timer_id)")

        def run(_user_data, timer_hwnd, _msg, fired_id, _time):
            try:
                callback(timer_hwnd, fired_id)
            except BaseException:  # nothing may unwind into C; the loop must go on
                _log.exception("ketra: the callback of timer %d of window %d raised", fired_id, timer_hwnd)

        entry = TIMER_PROC(run)
    chosen = ctypes.c_uint64()
    no_callback = TIMER_PROC()  # a NULL function pointer: the window's procedure gets WM_TIMER
    check(lib.ketra_set_timer(hwnd, timer_id, ms, entry if entry is not None else no_callback, None,
                              ctypes.byref(chosen)), "set a timer")
    key = (lib.ketra_current_thread_id(), hwnd, chosen.value)
    with _callbacks_lock:
        if entry is not None:
            _callbacks[key] = entry
        else:
            _callbacks.pop(key, None)
    return chosen.value


def kill_timer(hwnd, timer_id):
    """Stops the timer and removes its WM_TIMER if one is pending. On the thread that owns it.
    Raises Error: ERROR_INVALID_PARAMETER (no such timer), ERROR_ACCESS_DENIED,
    ERROR_INVALID_WINDOW_HANDLE."""
    hwnd = arg.u32("hwnd", hwnd)
    timer_id = _u64("timer_id", timer_id)
    check(lib.ketra_kill_timer(hwnd, timer_id), "kill a timer")
    with _callbacks_lock:
        _callbacks.pop((lib.ketra_current_thread_id(), hwnd, timer_id), None)


def forget_window(hwnd):
    """The window is destroyed, and its timers with it: their callbacks are let go."""
    with _callbacks_lock:
        for key in [key for key in _callbacks if key[1] == hwnd]:
            del _callbacks[key]
