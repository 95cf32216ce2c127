"""multiprocessing with the fork start method (Python's default on Linux): workers forked after
the parent has used the library send to the parent's window and make and serve windows of their
own, reached from other processes; the parent goes on as before."""

import multiprocessing
import os

import ketra
from conftest import WAIT_S, RecordingWindow, run_send

_POSTED = ketra.WM_USER + 5
_SENT = ketra.WM_USER + 6


def _in_worker(parent_hwnd):
    """One task on a forked worker; returns what it saw, checked by the test."""
    to_parent = ketra.send_message(parent_hwnd, ketra.WM_USER + 1, os.getpid() % 1000, 1, timeout_ms=WAIT_S * 1000)
    own = RecordingWindow()
    try:
        # From other processes: ketra-send's post goes through this worker's own post service.
        run_send(own.handle, "--msg", _POSTED, "--wparam", 7, "--post")
        posted = own.next_message()[2:4]
        sent = run_send(own.handle, "--msg", _SENT, "--wparam", 8, "--lparam", 1)
    finally:
        own.close()
    return os.getpid(), to_parent, posted, sent


def test_forked_pool_workers_use_the_library_on_their_own_and_the_parent_goes_on(recording_window):
    window = recording_window()
    assert ketra.send_message(window.handle, ketra.WM_USER + 1, 1, 2) == 3  # the parent has used the library
    with multiprocessing.get_context("fork").Pool(4) as pool:
        results = pool.map_async(_in_worker, [window.handle] * 8).get(WAIT_S * 4)
    for pid, to_parent, posted, sent in results:
        assert to_parent == pid % 1000 + 1
        assert posted == (_POSTED, 7)
        assert sent == "result 9"
    assert ketra.send_message(window.handle, ketra.WM_USER + 1, 4, 5) == 9
    assert run_send(window.handle, "--msg", ketra.WM_USER + 1, "--wparam", 2, "--lparam", 3) == "result 5"
