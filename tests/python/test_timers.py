"""ketra.set_timer / ketra.kill_timer: WM_TIMER to a Window's procedure, or a callback its loop
runs instead, set from the window's own thread; other threads are refused."""

import queue

import pytest

import ketra
from conftest import WAIT_S

START, STOP = ketra.WM_USER + 1, ketra.WM_USER + 2


def test_the_procedure_or_a_callback_gets_each_period_until_the_timers_are_killed():
    fired = queue.Queue()
    thread_timer = []

    def proc(hwnd, msg, wparam, lparam):
        if msg == START:
            thread_timer.append(ketra.set_timer(0, 0, 10, lambda h, i: fired.put(("thread", h, i))))
            ketra.set_timer(hwnd, 6, 10, lambda h, i: fired.put(("callback", h, i)))
            return ketra.set_timer(hwnd, 5, 10)
        if msg == ketra.WM_TIMER:
            fired.put(("procedure", hwnd, wparam))
        if msg == STOP:
            for h, i in ((hwnd, 5), (hwnd, 6), (0, thread_timer[0])):
                ketra.kill_timer(h, i)
            try:
                ketra.kill_timer(hwnd, 5)
            except ketra.Error as error:
                return error.code
        return 0

    with ketra.Window(proc) as window:
        assert ketra.send_message(window.handle, START) == 5
        counts = {"procedure": 0, "callback": 0, "thread": 0}
        while min(counts.values()) < 3:
            kind, hwnd, timer_id = fired.get(timeout=WAIT_S)
            expected = {"procedure": (window.handle, 5), "callback": (window.handle, 6),
                        "thread": (0, thread_timer[0])}[kind]
            assert (hwnd, timer_id) == expected
            counts[kind] += 1
        assert ketra.send_message(window.handle, STOP) == ketra.ERROR_INVALID_PARAMETER
    assert thread_timer[0] != 0


def test_another_threads_window_and_bad_arguments_are_refused():
    with ketra.Window(lambda hwnd, msg, wparam, lparam: 0) as window:
        for call in (lambda: ketra.set_timer(window.handle, 1, 1000), lambda: ketra.kill_timer(window.handle, 1)):
            with pytest.raises(ketra.Error) as refused:
                call()
            assert refused.value.code == ketra.ERROR_ACCESS_DENIED
    with pytest.raises(ValueError):
        ketra.set_timer(0, 2**64, 10)
    with pytest.raises(TypeError):
        ketra.set_timer(0, 0, 10, callback="not callable")
