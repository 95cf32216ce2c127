"""Windows whose procedure runs on an asyncio event loop's own thread, and sends a coroutine can
await without blocking its loop.

The loop watches the thread's queue descriptor (ketra_queue_fd) with loop.add_reader and does
the thread's pending work (ketra_dispatch_pending) whenever it is readable, so the procedure
runs between the loop's other callbacks, never beside them."""

import asyncio
import ctypes
import logging
import os
import threading

from . import _arguments as arg
from . import _timers
from ._constants import ERROR_CANCELLED, INFINITE
from ._errors import Error, check
from ._library import WINDOW_PROC, lib
from ._names import encode_name

_log = logging.getLogger("ketra")

_MESSAGE_ONLY = 0x1  # KETRA_WINDOW_MESSAGE_ONLY: not listed, not reached by broadcasts

# The open windows of each loop, to watch the thread's descriptor while there are any. Touched
# only on the loops' own threads; the lock guards the dictionary shared between loops.
_lock = threading.Lock()
_windows_of_loop = {}  # loop: set of AsyncWindow


def _queue_fd():
    fd = ctypes.c_int(-1)
    check(lib.ketra_queue_fd(ctypes.byref(fd)), "take the thread's queue descriptor")
    return fd.value


def _on_queue_readable(loop):
    """The loop's reader: the thread's pending work. WM_QUIT closes the loop's windows."""
    quit_came, exit_code = ctypes.c_int(), ctypes.c_int()
    code = lib.ketra_dispatch_pending(ctypes.byref(quit_came), ctypes.byref(exit_code))
    with _lock:
        windows = list(_windows_of_loop.get(loop, ()))
    for window in windows:
        window._raise_stop()
    if code != 0:
        _log.error("ketra: the pending messages of the loop's thread could not be dispatched: %s", Error(code))
    if quit_came.value:
        for window in windows:
            window.close()


class AsyncWindow:
    """A window whose procedure runs on the thread of a running asyncio event loop.

    Made on that thread (in a coroutine or a callback of the loop), it belongs to it: proc(hwnd,
    msg, wparam, lparam) is called there between the loop's other callbacks, for messages sent
    and posted from any thread or process, and its return value (an int, None for 0) is the
    sender's answer. An exception from proc is logged (logger "ketra") and answered with 0;
    KeyboardInterrupt or SystemExit is answered with 0 and raised again from the loop's callback.
    close() (or leaving an async with block) destroys the window; a WM_QUIT posted to the
    thread closes every window of the loop. proc must not block: a coroutine that sends to a
    window of the same loop uses send_async."""

    def __init__(self, proc, message_only=False, class_name=None, title=None):
        if not callable(proc):
            raise TypeError("proc must be callable: proc(hwnd, msg, wparam, lparam) -> int")
        class_name = encode_name("class name", class_name)
        title = encode_name("title", title)
        self._loop = asyncio.get_running_loop()
        self._proc = proc
        # ctypes frees the C entry point with this object: it lives as long as the window.
        self._c_proc = WINDOW_PROC(self._call_proc)
        self._stop = None
        self._thread_ident = threading.get_ident()  # the loop's: windows belong to their thread
        self._closed = self._loop.create_future()
        fd = _queue_fd()
        hwnd = ctypes.c_uint32()
        check(lib.ketra_window_create(class_name, title, self._c_proc, None, _MESSAGE_ONLY if message_only else 0, ctypes.byref(hwnd)),
              "create a window")
        self._handle = hwnd.value
        with _lock:
            windows = _windows_of_loop.setdefault(self._loop, set())
            first = not windows
            windows.add(self)
        if first:
            self._loop.add_reader(fd, _on_queue_readable, self._loop)

    @property
    def handle(self):
        """The window's handle, the number other programs send to; 0 once closed."""
        return self._handle

    def close(self):
        """Destroys the window. On the loop's thread only."""
        if self._handle == 0:
            return
        if threading.get_ident() != self._thread_ident:
            raise RuntimeError("ketra: an AsyncWindow is closed on its event loop's thread")
        hwnd, self._handle = self._handle, 0
        code = lib.ketra_window_destroy(hwnd)
        _timers.forget_window(hwnd)
        with _lock:
            windows = _windows_of_loop.get(self._loop, set())
            windows.discard(self)
            last = not windows
            if last:
                _windows_of_loop.pop(self._loop, None)
        if last and not self._loop.is_closed():
            self._loop.remove_reader(_queue_fd())
        if not self._closed.done():
            self._closed.set_result(None)
        if code != 0:
            raise Error(code, f"destroy window {hwnd}")

    async def wait_closed(self):
        """Returns once the window is closed (close(), or WM_QUIT posted to the loop's thread)."""
        await asyncio.shield(self._closed)

    async def __aenter__(self):
        return self

    async def __aexit__(self, *exc_info):
        self.close()

    def __repr__(self):
        return f"<ketra.AsyncWindow handle={self._handle}{' closed' if self._handle == 0 else ''}>"

    def _raise_stop(self):
        stop, self._stop = self._stop, None
        if stop is not None:
            raise stop

    def _call_proc(self, _user_data, hwnd, msg, wparam, lparam):
        try:
            result = self._proc(hwnd, msg, wparam, lparam)
            return 0 if result is None else arg.i64("the window procedure's result", result)
        except (KeyboardInterrupt, SystemExit) as stop:
            self._stop = stop  # nothing may unwind into C: raised once the dispatch has returned
            return 0
        except BaseException:  # nothing may unwind into C; the loop must go on
            _log.exception("ketra: the procedure of window %d raised on message 0x%04X; answered 0", hwnd, msg)
            return 0


async def send_async(hwnd, msg, wparam=0, lparam=0, timeout_ms=None):
    """Sends a message from a coroutine and returns the procedure's result, as send_message does,
    without blocking the event loop: the send waits on a thread of its own while the loop runs
    on (a window of this very loop included). With timeout_ms, gives up after that many
    milliseconds (Error 1460). Cancelling the awaiting task gives the message up as at a
    time-out (withdrawn if it has not started; another process may still run it) and the
    waiting thread ends at once."""
    loop = asyncio.get_running_loop()
    args = (arg.u32("hwnd", hwnd), arg.u32("msg", msg), arg.u64("wparam", wparam), arg.i64("lparam", lparam))
    timeout = INFINITE if timeout_ms is None else arg.u32("timeout_ms", timeout_ms)
    cancel_read, cancel_write = os.pipe2(os.O_NONBLOCK | os.O_CLOEXEC)
    done = loop.create_future()

    def finish(code, value):
        os.close(cancel_read)
        os.close(cancel_write)
        if not done.done():
            done.set_result((code, value))

    def send():
        result = ctypes.c_int64()
        code = lib.ketra_send_message_cancellable(*args, timeout, cancel_read, ctypes.byref(result))
        try:
            loop.call_soon_threadsafe(finish, code, result.value)
        except RuntimeError:  # the loop is closed: nobody waits any more
            os.close(cancel_read)
            os.close(cancel_write)

    threading.Thread(target=send, name="ketra-send-async", daemon=True).start()
    try:
        code, value = await asyncio.shield(done)
    except asyncio.CancelledError:
        if not done.done():  # else finish() has run and closed the pipe already
            os.write(cancel_write, b"x")  # the send ends at once; finish() closes the pipe
        raise
    if code == ERROR_CANCELLED:
        raise Error(code, f"send to window {hwnd}: cancelled")
    check(code, f"send to window {hwnd}")
    return value
