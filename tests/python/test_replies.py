"""reply_message and in_send_message from a Python procedure: a sender in another process or on
another thread is released while the procedure is still held; a posted message releases nobody."""

import threading

import ketra
from conftest import WAIT_S, run_send

HOLD = ketra.WM_USER + 50


class Held:
    """A procedure that answers HOLD early with wparam * 2, records what it saw, then waits for
    the test's gate before returning a value nobody must get."""

    def __init__(self):
        self.gate = threading.Event()
        self.seen = []
        self.done = threading.Semaphore(0)

    def __call__(self, msg, wparam, lparam):
        if msg != HOLD:
            return 0
        before = (ketra.in_send_message(), ketra.in_send_message_flags())
        replied = ketra.reply_message(wparam * 2)
        after = ketra.in_send_message_flags()
        again = ketra.reply_message(-1)
        if replied:
            self.gate.wait(WAIT_S)
        self.seen.append((before, replied, after, again))
        self.done.release()
        return 999


def released_early():
    return ((True, ketra.ISMEX_SEND), True, ketra.ISMEX_SEND | ketra.ISMEX_REPLIED, False)


def test_a_sender_in_another_process_and_on_another_thread_is_released_while_the_procedure_waits(
        recording_window):
    held = Held()
    window = recording_window(answer=held)
    # ketra-send returns only if the early answer reaches it: the procedure waits for the gate.
    assert run_send(window.handle, "--msg", HOLD, "--wparam", 21) == "result 42"
    held.gate.set()
    assert held.done.acquire(timeout=WAIT_S)
    held.gate.clear()
    assert ketra.send_message(window.handle, HOLD, 5) == 10
    held.gate.set()
    assert held.done.acquire(timeout=WAIT_S)
    assert held.seen == [released_early(), released_early()]


def test_a_posted_message_releases_nobody(recording_window):
    held = Held()
    window = recording_window(answer=held)
    ketra.post_message(window.handle, HOLD, 3)
    assert held.done.acquire(timeout=WAIT_S)
    assert held.seen == [((False, ketra.ISMEX_NOSEND), False, ketra.ISMEX_NOSEND, False)]
    assert not ketra.reply_message(1) and not ketra.in_send_message()
