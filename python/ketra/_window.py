"""A window whose messages go to a Python callable, with its message loop on a thread of its own."""

import atexit
import ctypes
import logging
import threading
import weakref

from . import _arguments as arg
from . import _timers
from ._constants import ERROR_INVALID_THREAD_ID, WM_QUIT
from ._errors import Error, check
from ._library import WINDOW_PROC, Message, lib
from ._names import encode_name

_log = logging.getLogger("ketra")

_MESSAGE_ONLY = 0x1  # KETRA_WINDOW_MESSAGE_ONLY: not listed, not reached by broadcasts
_START_TIMEOUT_S = 30

# Windows still open, closed at exit so that no loop thread is cut off inside a callback.
_open_windows = weakref.WeakSet()


@atexit.register
def _close_open_windows():
    for window in list(_open_windows):
        window.close()


class Window:
    """A window with a handle that any process of the user can send and post messages to.

    proc(hwnd, msg, wparam, lparam) is called for each message on the window's own thread, which
    creates the window, owns it and runs its message loop; its return value (an int, None for 0)
    is the answer a sender gets. An exception from proc is logged (logger "ketra") and answered
    with 0: the loop goes on; a failed ketra call that proc catches does not end it either. But
    KeyboardInterrupt or SystemExit from proc (answered 0) ends the loop, which destroys the
    window and raises it again on the window's thread. close() (or leaving a with block) ends the loop, destroys the window
    and joins the thread. A message-only window is left out of listings and broadcasts.
    class_name and title (str, at most WINDOW_NAME_MAX bytes of UTF-8) let other processes find
    the window (ketra.find_window); the title changes with ketra.set_window_text.
    """

    def __init__(self, proc, message_only=False, class_name=None, title=None):
        if not callable(proc):
            raise TypeError("proc must be callable: proc(hwnd, msg, wparam, lparam) -> int")
        self._class_name = encode_name("class name", class_name)
        self._title = encode_name("title", title)
        self._proc = proc
        # ctypes frees the C entry point with this object: it lives as long as the window.
        self._c_proc = WINDOW_PROC(self._call_proc)
        self._flags = _MESSAGE_ONLY if message_only else 0
        self._handle = 0
        self._thread_id = 0
        self._start_error = None
        self._stop = None  # KeyboardInterrupt or SystemExit from proc, for the loop to raise
        self._started = threading.Event()
        self._close_lock = threading.Lock()
        self._thread = threading.Thread(target=self._run, name="ketra-window", daemon=True)
        self._thread.start()
        if not self._started.wait(_START_TIMEOUT_S):
            raise RuntimeError(f"ketra: the window's thread did not create its window within {_START_TIMEOUT_S} s")
        if self._start_error is not None:
            self._thread.join()
            raise self._start_error
        _open_windows.add(self)

    @property
    def handle(self):
        """The window's handle, the number other programs send to; 0 once closed."""
        return self._handle

    def close(self):
        """Ends the message loop, destroys the window and waits for its thread. Called from
        proc itself it ends the loop once proc has returned, without waiting."""
        if threading.get_ident() == self._thread.ident:
            lib.ketra_post_thread_message(self._thread_id, WM_QUIT, 0, 0)
            return
        with self._close_lock:
            if not self._thread.is_alive():
                return
            code = lib.ketra_post_thread_message(self._thread_id, WM_QUIT, 0, 0)
            if code not in (0, ERROR_INVALID_THREAD_ID):  # that thread has ended its loop already
                raise Error(code, "end the window's message loop")
            self._thread.join()
        _open_windows.discard(self)

    def wait(self, timeout=None):
        """Waits until the loop has ended (close() from proc, or from another thread) and the
        window is destroyed; returns False if timeout seconds passed first."""
        self._thread.join(timeout)
        return not self._thread.is_alive()

    def __enter__(self):
        return self

    def __exit__(self, *exc_info):
        self.close()

    def __repr__(self):
        return f"<ketra.Window handle={self._handle}{' closed' if not self._thread.is_alive() else ''}>"

    def _run(self):
        hwnd = ctypes.c_uint32()
        try:
            self._thread_id = lib.ketra_current_thread_id()
            check(lib.ketra_window_create(self._class_name, self._title, self._c_proc, None, self._flags,
                                          ctypes.byref(hwnd)), "create a window")
        except Error as error:
            self._start_error = error
            self._started.set()
            return
        self._handle = hwnd.value
        self._started.set()
        try:
            self._loop()
        finally:
            code = lib.ketra_window_destroy(hwnd.value)
            if code != 0:
                _log.error("ketra: window %d could not be destroyed: %s", hwnd.value, Error(code))
            _timers.forget_window(hwnd.value)
            self._handle = 0

    def _loop(self):
        message = Message()
        while True:
            code = lib.ketra_get_message(ctypes.byref(message), 0, 0, 0)
            self._raise_stop()
            if code != 0:
                _log.error("ketra: the message loop of window %d stops: %s", self._handle, Error(code))
                return
            if message.msg == WM_QUIT:
                return
            result = ctypes.c_int64()
            code = lib.ketra_dispatch_message(ctypes.byref(message), ctypes.byref(result))
            self._raise_stop()
            if code != 0:
                _log.error("ketra: message 0x%04X to window %d not dispatched: %s", message.msg, message.hwnd,
                           Error(code))

    def _raise_stop(self):
        """KeyboardInterrupt or SystemExit from proc ends the loop: raised here, on the loop's thread."""
        stop, self._stop = self._stop, None
        if stop is not None:
            raise stop

    def _call_proc(self, _user_data, hwnd, msg, wparam, lparam):
        try:
            result = self._proc(hwnd, msg, wparam, lparam)
            return 0 if result is None else arg.i64("the window procedure's result", result)
        except (KeyboardInterrupt, SystemExit) as stop:
            # Nothing may unwind into C: the loop raises it again once the C call has returned.
            self._stop = stop
            lib.ketra_post_thread_message(self._thread_id, WM_QUIT, 0, 0)
            return 0
        except BaseException:  # nothing may unwind into C; the loop must go on
            _log.exception("ketra: the procedure of window %d raised on message 0x%04X; answered 0", hwnd, msg)
            return 0
