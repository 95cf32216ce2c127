"""send_message, post_message, broadcast and list_windows against the real headless server and
against windows of this process."""

import os
import signal
import subprocess
import sys
import threading

import pytest

import ketra
from conftest import COUNTED_MSG, WAIT_S, LineReader


def test_sends_and_posts_are_counted_exactly(server):
    for _ in range(5):
        assert ketra.send_message(server.handle, COUNTED_MSG, 1) == 0
    for _ in range(7):
        ketra.post_message(server.handle, COUNTED_MSG, 2)
    ketra.post_message(server.handle, COUNTED_MSG, 1)
    server.wait_for_counts(channel1=6, channel2=7)
    # A send returns once counted, so a second copy of any message above would show by now.
    assert ketra.send_message(server.handle, COUNTED_MSG, 1, timeout_ms=WAIT_S * 1000) == 0
    server.wait_for_counts(channel1=7, channel2=7)


def test_other_messages_and_channels_are_not_counted(server):
    ketra.post_message(server.handle, COUNTED_MSG, 3)
    ketra.post_message(server.handle, ketra.WM_USER, 1)
    assert ketra.send_message(server.handle, COUNTED_MSG + 1, 2) == 0
    ketra.post_message(server.handle, COUNTED_MSG, 2)  # after the others in the queue
    server.wait_for_counts(channel1=0, channel2=1)


def closed_window_handle():
    with ketra.Window(lambda *message: 0) as window:
        return window.handle


@pytest.mark.parametrize("call", [
    lambda hwnd: ketra.send_message(hwnd, ketra.WM_USER),
    lambda hwnd: ketra.send_message(hwnd, ketra.WM_USER, timeout_ms=1000),
    lambda hwnd: ketra.post_message(hwnd, ketra.WM_USER),
], ids=["send", "send with time-out", "post"])
def test_a_dead_handle_raises_error_1400_in_words(call):
    hwnd = closed_window_handle()
    with pytest.raises(ketra.Error) as raised:
        call(hwnd)
    assert raised.value.code == ketra.ERROR_INVALID_WINDOW_HANDLE
    assert raised.value.message == ketra.strerror(1400) and raised.value.message != "error 1400"
    assert str(hwnd) in str(raised.value) and "1400" in str(raised.value)
    # Where the window was looked for: a program started with another environment looks elsewhere.
    assert f"in the runtime folder {os.environ['KETRA_RUNTIME_DIR']} (error 1400)" in str(raised.value)
    assert raised.value.folder == os.environ["KETRA_RUNTIME_DIR"]


def test_a_server_that_has_ended_leaves_a_dead_handle(server):
    server.stop()
    with pytest.raises(ketra.Error) as raised:
        ketra.send_message(server.handle, COUNTED_MSG, 1)
    assert raised.value.code == ketra.ERROR_INVALID_WINDOW_HANDLE


def test_a_send_the_window_cannot_start_in_time_raises_error_1460(recording_window):
    release = threading.Event()

    def busy(msg, wparam, lparam):
        if msg == ketra.WM_USER:
            release.wait(WAIT_S)  # holds the window's thread until the time-out has passed
        return wparam

    window = recording_window(answer=busy)
    ketra.post_message(window.handle, ketra.WM_USER)
    window.next_message()  # the window's thread is now inside the procedure
    try:
        with pytest.raises(ketra.Error) as raised:
            ketra.send_message(window.handle, ketra.WM_USER + 1, timeout_ms=50)
        assert raised.value.code == ketra.ERROR_TIMEOUT
    finally:
        release.set()
    # The withdrawn message never runs; the window goes on with the next one.
    assert ketra.send_message(window.handle, ketra.WM_USER + 2, 5) == 5
    assert window.next_message()[2] == ketra.WM_USER + 2


def test_a_post_to_a_stopped_program_raises_error_1460_and_is_never_delivered(server):
    os.kill(server.process.pid, signal.SIGSTOP)
    os.waitid(os.P_PID, server.process.pid, os.WSTOPPED | os.WNOWAIT)  # kill only queues the signal
    outcome = []

    def post():
        try:
            ketra.post_message(server.handle, COUNTED_MSG, 2, timeout_ms=300)
            outcome.append(None)
        except ketra.Error as error:
            outcome.append(error)

    poster = threading.Thread(target=post)
    poster.start()
    poster.join(WAIT_S)
    os.kill(server.process.pid, signal.SIGCONT)  # also what releases a post that waits for ever
    poster.join(WAIT_S)
    assert outcome and outcome[0] is not None, "the post to a stopped program did not time out"
    assert outcome[0].code == ketra.ERROR_TIMEOUT
    # Running again (a send's round trip shows it), the server counts the next post only: the
    # one that timed out came first on a connection read before, and was dropped.
    assert ketra.send_message(server.handle, ketra.WM_USER, timeout_ms=WAIT_S * 1000) == 0
    ketra.post_message(server.handle, COUNTED_MSG, 1)
    server.wait_for_counts(channel1=1, channel2=0)


@pytest.mark.parametrize("call", [
    lambda: ketra.send_message(-1, ketra.WM_USER),
    lambda: ketra.send_message(2**32, ketra.WM_USER),
    lambda: ketra.send_message(1, 2**32),
    lambda: ketra.send_message(1, ketra.WM_USER, wparam=-1),
    lambda: ketra.send_message(1, ketra.WM_USER, lparam=2**63),
    lambda: ketra.send_message(1, ketra.WM_USER, lparam=-2**63 - 1),
    lambda: ketra.send_message(1, ketra.WM_USER, timeout_ms=-1),
    lambda: ketra.post_message(1, ketra.WM_USER, wparam=2**64),
    lambda: ketra.post_message(1, ketra.WM_USER, timeout_ms=2**32),
    lambda: ketra.broadcast(ketra.WM_USER, lparam=2**70),
    lambda: ketra.broadcast(ketra.WM_USER, timeout_ms=2**32),
], ids=["hwnd<0", "hwnd>u32", "msg>u32", "wparam<0", "lparam>i64", "lparam<i64", "timeout<0",
        "post wparam>u64", "post timeout", "broadcast lparam", "broadcast timeout"])
def test_values_beyond_their_width_raise_value_error_before_anything_is_sent(call):
    with pytest.raises(ValueError, match="(32|64) bits"):
        call()


@pytest.mark.parametrize("call", [
    lambda: ketra.send_message(0, ketra.WM_USER, timeout_ms=1000),
    lambda: ketra.send_message(2**32 - 1, ketra.WM_USER, timeout_ms=1000),
    lambda: ketra.post_message(2**32 - 1, ketra.WM_USER, timeout_ms=1000),
    lambda: ketra.set_timer(2**32 - 1, 1, 100),
], ids=["send 0", "send 4294967295", "post 4294967295", "set_timer 4294967295"])
def test_a_handle_outside_1_to_4294967294_is_no_window_as_in_c(call, recording_window):
    recording_window()  # a real window about, so that the refusal is not for want of any
    with pytest.raises(ketra.Error) as refused:
        call()
    assert refused.value.code == ketra.ERROR_INVALID_WINDOW_HANDLE


def test_the_extremes_of_32_bits_travel_unchanged(recording_window):
    window = recording_window(answer=lambda msg, wparam, lparam: lparam)
    assert ketra.send_message(window.handle, 2**32 - 1, 2**32 - 1, -2**31) == -2**31
    assert window.next_message()[2:] == (2**32 - 1, 2**32 - 1, -2**31)


def test_list_windows_sees_the_server_and_this_process_s_window_but_no_message_only_one(
        server, recording_window):
    shown = recording_window()
    hidden = recording_window(message_only=True)
    windows = {window.handle: window for window in ketra.list_windows()}
    assert windows[server.handle] == (server.handle, server.process.pid, "ketra-server", ketra.SERVER_WINDOW_CLASS, "")
    assert windows[shown.handle].pid == os.getpid()
    assert hidden.handle not in windows


def test_list_windows_lists_more_windows_than_its_first_guess_has_room_for(recording_window):
    made = {recording_window().handle for _ in range(40)}
    assert made <= {window.handle for window in ketra.list_windows()}


def test_broadcast_reports_every_one_of_many_windows_and_delivers_to_each_once(server, recording_window):
    windows = [recording_window(answer=lambda msg, wparam, lparam, n=n: n) for n in range(40)]
    outcomes = ketra.broadcast(ketra.WM_USER + 7, 3, timeout_ms=WAIT_S * 1000)
    assert [d.hwnd for d in outcomes] == sorted(d.hwnd for d in outcomes), "in handle order"
    by_handle = {d.hwnd: d for d in outcomes}
    assert len(by_handle) == len(outcomes), "one outcome per window"
    assert by_handle[server.handle].error == 0
    for n, window in enumerate(windows):
        assert by_handle[window.handle] == (window.handle, 0, n)
        # A send ends at its answer, so a second delivery would be recorded before this marker.
        ketra.send_message(window.handle, ketra.WM_USER + 8)
        assert window.next_message()[2:] == (ketra.WM_USER + 7, 3, 0)
        assert window.next_message()[2] == ketra.WM_USER + 8, f"window {window.handle} got the broadcast twice"


def test_broadcast_reaches_every_window_but_message_only_ones(server, recording_window):
    shown = recording_window(answer=lambda msg, wparam, lparam: 42)
    hidden = recording_window(message_only=True)
    outcomes = {d.hwnd: d for d in ketra.broadcast(COUNTED_MSG, 1, timeout_ms=WAIT_S * 1000)}
    assert outcomes[server.handle] == (server.handle, 0, 0)
    assert outcomes[shown.handle] == (shown.handle, 0, 42)
    assert hidden.handle not in outcomes
    server.wait_for_counts(channel1=1, channel2=0)
    posted = {d.hwnd: d for d in ketra.broadcast(COUNTED_MSG, 2, post=True)}
    assert posted[server.handle] == (server.handle, 0, 0)
    server.wait_for_counts(channel1=1, channel2=1)
    assert shown.next_message()[2:] == (COUNTED_MSG, 1, 0)
    assert shown.next_message()[2:] == (COUNTED_MSG, 2, 0)
    # The hidden window saw nothing: a message sent to it now is the first it records.
    ketra.send_message(hidden.handle, ketra.WM_USER)
    assert hidden.next_message()[2] == ketra.WM_USER


def test_check_runtime_folder_names_the_folder_in_use():
    assert ketra.check_runtime_folder() == os.environ["KETRA_RUNTIME_DIR"] == ketra.runtime_folder()


def test_a_folder_that_cannot_be_used_is_named_with_its_reason_in_the_error(open_runtime_folder):
    # In a process of its own: the folder a process uses comes from its environment.
    folder = open_runtime_folder
    script = """if True:
        import ketra
        for call in (ketra.check_runtime_folder, ketra.list_windows):
            try:
                call()
            except ketra.Error as error:
                print(error.code, error.folder, error.reason, error, sep="\\t")
        """
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=WAIT_S,
                          env={**os.environ, "KETRA_RUNTIME_DIR": folder})
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert len(lines) == 2, done.stdout
    for line in lines:
        code, where, reason, text = line.split("\t")
        assert int(code) == ketra.ERROR_RUNTIME_UNAVAILABLE
        assert where == folder
        assert f"the runtime folder {folder} is open to other users (mode 0777)" in reason
        assert reason in text and "error 536870913" in text


# A window in a process of its own whose procedure hangs on WM_USER until a line on stdin; other
# messages are answered with their wparam.
_HUNG_WINDOW = """
import sys, threading, ketra
release = threading.Event()
def proc(hwnd, msg, wparam, lparam):
    if msg == ketra.WM_USER:
        print("hung", flush=True)
        release.wait()
        return 111
    return wparam
with ketra.Window(proc) as window:
    print("handle", window.handle, flush=True)
    sys.stdin.readline()
    release.set()
    sys.stdin.readline()
"""

# Sends WM_USER to the handle in argv[1] (time-out argv[2] ms, or none), then, after a line on
# stdin, WM_USER + 1 with wparam 5.
_SENDER = """
import sys, ketra
hwnd, timeout = int(sys.argv[1]), None if sys.argv[2] == "none" else int(sys.argv[2])
print("sending", flush=True)
try:
    print("answered", ketra.send_message(hwnd, ketra.WM_USER, timeout_ms=timeout), flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
sys.stdin.readline()
print("result", ketra.send_message(hwnd, ketra.WM_USER + 1, 5, timeout_ms=timeout), flush=True)
"""


@pytest.mark.parametrize("timeout", ["none", str(WAIT_S * 2000)], ids=["no time-out", "with a time-out"])
def test_ctrl_c_interrupts_a_send_to_a_hung_window_and_the_next_send_gets_its_own_answer(python, python_env,
                                                                                         timeout):
    host = subprocess.Popen([python, "-c", _HUNG_WINDOW], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            text=True, env=python_env)
    sender = None
    try:
        host_lines = LineReader(host)
        word, _, handle = host_lines.next().partition(" ")
        assert word == "handle"
        sender = subprocess.Popen([python, "-c", _SENDER, handle, timeout], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True, env=python_env)
        sender_lines = LineReader(sender)
        assert sender_lines.next() == "sending"
        assert host_lines.next() == "hung"  # the sender now waits for the hung procedure
        sender.send_signal(signal.SIGINT)
        assert sender_lines.next() == "interrupted"
        # The hung procedure returns (its answer goes to a connection the sender has given up);
        # the sender's next send must get its own answer, not that one.
        host.stdin.write("\n")
        host.stdin.flush()
        sender.stdin.write("\n")
        sender.stdin.flush()
        assert sender_lines.next() == "result 5"
        assert sender.wait(WAIT_S) == 0
    finally:
        for process in (sender, host):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait(WAIT_S)


_SEND_FROM_ANOTHER_PROCESS = "import sys, ketra; print(ketra.send_message(*map(int, sys.argv[1:])))"


def test_64_bit_values_cross_threads_and_processes_whole(recording_window, python, python_env):
    window = recording_window(answer=lambda msg, wparam, lparam: lparam - 1 if msg == ketra.WM_USER else 0)
    for wparam, lparam in [(2**64 - 1, -2**63 + 1), (2**63, 2**63 - 1), (0x0123456789ABCDEF, -(2**40))]:
        assert ketra.send_message(window.handle, ketra.WM_USER, wparam, lparam) == lparam - 1
        assert window.next_message()[2:] == (ketra.WM_USER, wparam, lparam)
        ketra.post_message(window.handle, ketra.WM_USER + 1, wparam, lparam)
        assert window.next_message()[2:] == (ketra.WM_USER + 1, wparam, lparam)
        done = subprocess.run([python, "-c", _SEND_FROM_ANOTHER_PROCESS, str(window.handle), str(ketra.WM_USER),
                               str(wparam), str(lparam)], capture_output=True, text=True, timeout=WAIT_S,
                              env=python_env)
        assert done.returncode == 0, done.stderr
        assert int(done.stdout) == lparam - 1
        assert window.next_message()[2:] == (ketra.WM_USER, wparam, lparam)
