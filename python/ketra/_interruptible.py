"""Blocking sends that Ctrl-C can stop.

A thread inside a C call does not run Python's signal handlers until the call returns, so a send
to a hung window would ignore Ctrl-C for as long as the window hangs. On the main thread (the only
one where Python handles signals) the send therefore watches a pipe that Python's own signal
handling writes to (signal.set_wakeup_fd): a signal ends the wait at once, the message is
withdrawn as at a time-out, and the handler's exception (KeyboardInterrupt) is raised."""

import os
import signal
import threading

_lock = threading.Lock()
_pipe = None  # guarded by _lock: (pid, read end, write end), made once per process


def _wakeup_pipe():
    global _pipe
    with _lock:
        if _pipe is None or _pipe[0] != os.getpid():
            if _pipe is not None:  # a forked child's copies of its parent's pipe: its own are made
                os.close(_pipe[1])
                os.close(_pipe[2])
            read_end, write_end = os.pipe2(os.O_NONBLOCK | os.O_CLOEXEC)
            _pipe = (os.getpid(), read_end, write_end)
        return _pipe[1], _pipe[2]


def _drain(fd):
    woken = b""
    while True:
        try:
            chunk = os.read(fd, 512)
        except BlockingIOError:
            return woken
        if not chunk:
            return woken
        woken += chunk


def call_cancellable(call):
    """Returns call(cancel_fd): a C call that ends with ERROR_CANCELLED once cancel_fd is readable.
    On the main thread, a signal makes it readable; elsewhere cancel_fd is -1."""
    if threading.current_thread() is not threading.main_thread():
        return call(-1)
    read_end, write_end = _wakeup_pipe()
    try:
        previous = signal.set_wakeup_fd(write_end, warn_on_full_buffer=False)
    except ValueError:  # not the main interpreter: signals are not ours to see
        return call(-1)
    try:
        return call(read_end)
    finally:
        signal.set_wakeup_fd(previous)
        woken = _drain(read_end)
        if woken and previous != -1:  # whoever watched signals before (an event loop) hears of them
            try:
                os.write(previous, woken)
            except OSError:
                pass
