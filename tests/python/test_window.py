"""ketra.Window: a procedure in Python, its loop on a thread of its own, reached from another
process (ketra-send) and from this one."""

import logging
import subprocess
import textwrap
import threading

import pytest

import ketra
from conftest import WAIT_S, run_send


def test_a_window_gets_sends_and_posts_from_ketra_send_and_from_python_on_its_own_thread(recording_window):
    window = recording_window()
    hwnd = window.handle
    assert run_send(hwnd, "--msg", ketra.WM_USER + 1, "--wparam", 3, "--lparam", -10) == "result -7"
    assert run_send(hwnd, "--msg", ketra.WM_USER + 2, "--wparam", 5, "--post") == ""
    # A send is delivered before the posts still queued: the post is taken before the next send.
    records = [window.next_message() for _ in range(2)]
    assert ketra.send_message(hwnd, ketra.WM_USER + 3, 4, 8) == 12
    ketra.post_message(hwnd, ketra.WM_USER + 4, 6, -6)
    records += [window.next_message() for _ in range(2)]
    assert [record[1:] for record in records] == [
        (hwnd, ketra.WM_USER + 1, 3, -10),
        (hwnd, ketra.WM_USER + 2, 5, 0),
        (hwnd, ketra.WM_USER + 3, 4, 8),
        (hwnd, ketra.WM_USER + 4, 6, -6),
    ]
    threads = {record[0] for record in records}
    assert len(threads) == 1 and threading.get_ident() not in threads


@pytest.mark.parametrize("answer, logged", [
    (lambda msg, wparam, lparam: 1 // 0, "ZeroDivisionError"),
    (lambda msg, wparam, lparam: 2**63, "64 bits"),
    (lambda msg, wparam, lparam: "seven", "integer"),
], ids=["raises", "result beyond 64 bits", "result not a number"])
def test_a_procedure_that_fails_is_logged_answered_0_and_the_loop_goes_on(recording_window, caplog, answer,
                                                                          logged):
    def fails_on_user(msg, wparam, lparam):
        return answer(msg, wparam, lparam) if msg == ketra.WM_USER else wparam

    window = recording_window(answer=fails_on_user)
    with caplog.at_level(logging.ERROR, logger="ketra"):
        assert ketra.send_message(window.handle, ketra.WM_USER, 9) == 0
        assert run_send(window.handle, "--msg", ketra.WM_USER, "--wparam", 9) == "result 0"
    failures = [record for record in caplog.records if record.name == "ketra"]
    assert len(failures) == 2
    assert all(logged in record.getMessage() + str(record.exc_info) for record in failures)
    ketra.post_message(window.handle, ketra.WM_USER, 1)  # a posted one fails the same way
    assert ketra.send_message(window.handle, ketra.WM_USER + 1, 77) == 77
    assert run_send(window.handle, "--msg", ketra.WM_USER + 1, "--wparam", 78) == "result 78"


@pytest.mark.parametrize("failing", [
    lambda dead: ketra.send_message(dead, ketra.WM_USER),
    lambda dead: ketra.post_message(dead, ketra.WM_USER),
], ids=["send to a dead handle", "post to a dead handle"])
def test_a_procedure_that_catches_its_own_failed_call_keeps_its_window(recording_window, failing):
    with ketra.Window(lambda *message: 0) as closed:
        dead = closed.handle

    def answer(msg, wparam, lparam):
        if msg != ketra.WM_USER:
            return 0
        try:
            failing(dead)
        except ketra.Error as error:
            return error.code
        return -1

    window = recording_window(answer=answer)
    for _ in range(2):  # the second finds the loop still running
        assert ketra.send_message(window.handle, ketra.WM_USER, timeout_ms=WAIT_S * 1000) == \
            ketra.ERROR_INVALID_WINDOW_HANDLE
    assert run_send(window.handle, "--msg", ketra.WM_USER) == f"result {ketra.ERROR_INVALID_WINDOW_HANDLE}"
    assert not window.wait(0)


@pytest.mark.parametrize("stop", [KeyboardInterrupt, SystemExit], ids=["KeyboardInterrupt", "SystemExit"])
def test_keyboard_interrupt_or_system_exit_in_a_procedure_ends_its_loop_and_is_raised_again(
        recording_window, monkeypatch, stop):
    raised_on_loop_thread = []
    monkeypatch.setattr(threading, "excepthook", lambda args: raised_on_loop_thread.append(args.exc_type))

    def answer(msg, wparam, lparam):
        if msg == ketra.WM_USER:
            raise stop()
        return wparam

    window = recording_window(answer=answer)
    hwnd = window.handle
    assert ketra.send_message(hwnd, ketra.WM_USER) == 0
    assert window.wait(WAIT_S), "the loop went on after the procedure raised " + stop.__name__
    assert raised_on_loop_thread == [stop]
    with pytest.raises(ketra.Error) as raised:
        ketra.send_message(hwnd, ketra.WM_USER + 1)
    assert raised.value.code == ketra.ERROR_INVALID_WINDOW_HANDLE


def test_close_ends_the_loop_destroys_the_window_and_frees_its_handle(recording_window):
    window = recording_window()
    with window:
        hwnd = window.handle
        ketra.post_message(hwnd, ketra.WM_USER)
    # The loop takes what was posted before close() first, then ends; the destroyed window's
    # procedure gets WM_DESTROY and WM_NCDESTROY last.
    last = [window.next_message(skip=())[2] for _ in range(3)]
    assert last == [ketra.WM_USER, ketra.WM_DESTROY, ketra.WM_NCDESTROY]
    assert window.handle == 0 and window.wait(0)
    with pytest.raises(ketra.Error) as raised:
        ketra.send_message(hwnd, ketra.WM_USER)
    assert raised.value.code == ketra.ERROR_INVALID_WINDOW_HANDLE
    window.close()  # a second close does nothing


def test_a_procedure_may_close_its_own_window_on_wm_close_from_another_process():
    closing = []

    def proc(hwnd, msg, wparam, lparam):
        if msg == ketra.WM_CLOSE:
            closing.append(hwnd)
            window.close()  # on the loop's own thread: ends the loop once this returns
        return 0

    window = ketra.Window(proc)
    hwnd = window.handle
    try:
        assert run_send(hwnd, "--close") == "result 0"
        assert window.wait(WAIT_S), "the loop did not end after WM_CLOSE"
    finally:
        window.close()
    assert closing == [hwnd]
    with pytest.raises(ketra.Error):
        ketra.post_message(hwnd, ketra.WM_USER)


def run_python(python, python_env, code, **env):
    return subprocess.run([python, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                          env=dict(python_env, **env), timeout=WAIT_S)


def test_a_runtime_folder_open_to_others_makes_window_raise_the_error_in_words(python, python_env,
                                                                            open_runtime_folder):
    done = run_python(python, python_env, """
        import ketra
        try:
            ketra.Window(lambda *message: 0)
        except ketra.Error as error:
            print(error.code)
            print(error.message)
    """, KETRA_RUNTIME_DIR=open_runtime_folder)
    assert done.returncode == 0, done.stderr
    code, words = done.stdout.splitlines()
    assert int(code) == ketra.ERROR_RUNTIME_UNAVAILABLE and words == ketra.strerror(int(code))


def test_import_without_the_library_says_what_is_missing(python, python_env):
    done = run_python(python, python_env, "import ketra", KETRA_LIBRARY="/nonexistent/libketra.so.2")
    assert done.returncode != 0
    assert "ImportError: ketra: cannot load the C library /nonexistent/libketra.so.2" in done.stderr
