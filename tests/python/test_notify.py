"""send_notify_message against the real headless server (another process) and a window of this
process."""

import threading

import pytest

import ketra
from conftest import COUNTED_MSG, WAIT_S


def test_notifications_reach_another_process_in_order_with_its_sends(server):
    for _ in range(4):
        ketra.send_notify_message(server.handle, COUNTED_MSG, 1)
    # The send is taken after the notifications written before it: once it returns, all are counted.
    assert ketra.send_message(server.handle, COUNTED_MSG, 1, timeout_ms=WAIT_S * 1000) == 0
    server.wait_for_counts(channel1=5, channel2=0)


def test_a_window_of_the_calling_thread_runs_it_before_it_returns():
    """A Window's thread is its own: the notification is made there, from the procedure."""
    seen = []

    def proc(hwnd, msg, wparam, lparam):
        if msg == ketra.WM_USER + 1:
            ketra.send_notify_message(hwnd, ketra.WM_USER + 5, 6, -7)
            return len(seen)  # already run, before the call returned
        if msg == ketra.WM_USER + 5:
            seen.append((msg, wparam, lparam))
        return 0

    with ketra.Window(proc) as window:
        assert ketra.send_message(window.handle, ketra.WM_USER + 1) == 1
    assert seen == [(ketra.WM_USER + 5, 6, -7)]


@pytest.mark.parametrize("msg, code", [
    (ketra.WM_USER, ketra.ERROR_INVALID_WINDOW_HANDLE),
    (ketra.WM_COPYDATA, ketra.ERROR_MESSAGE_SYNC_ONLY),
], ids=["dead handle", "data message"])
def test_refusals_raise_their_error(msg, code):
    with ketra.Window(lambda *message: 0) as window:
        closed = window.handle
    target = closed if code == ketra.ERROR_INVALID_WINDOW_HANDLE else ketra.HWND_BROADCAST
    with pytest.raises(ketra.Error) as raised:
        ketra.send_notify_message(target, msg)
    assert raised.value.code == code


def test_a_callback_runs_on_the_window_thread_that_sent_it(server):
    """From a window's procedure to the server (another process): the answer comes back to the
    window's thread, whose message loop runs the callback."""
    answered = threading.Event()
    calls = []

    def callback(hwnd, msg, result):
        calls.append((hwnd, msg, result, threading.get_native_id()))
        answered.set()

    def proc(hwnd, msg, wparam, lparam):
        if msg == ketra.WM_USER + 1:
            ketra.send_message_callback(server.handle, COUNTED_MSG, 1, 0, callback)
            return threading.get_native_id()
        return 0

    with ketra.Window(proc) as window:
        window_thread = ketra.send_message(window.handle, ketra.WM_USER + 1)
        assert answered.wait(WAIT_S)
    assert calls == [(server.handle, COUNTED_MSG, 0, window_thread)]
    server.wait_for_counts(channel1=1, channel2=0)


def test_a_callback_that_cannot_be_sent_raises_and_never_runs():
    with ketra.Window(lambda *message: 0) as window:
        closed = window.handle
    with pytest.raises(ketra.Error) as raised:
        ketra.send_message_callback(closed, ketra.WM_USER, 0, 0, lambda *answer: pytest.fail("ran"))
    assert raised.value.code == ketra.ERROR_INVALID_WINDOW_HANDLE
    with pytest.raises(TypeError):
        ketra.send_message_callback(closed, ketra.WM_USER, 0, 0, None)
