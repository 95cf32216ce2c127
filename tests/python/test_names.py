"""Window names from Python: windows made with a class name and a title, found, listed and
retitled, seen from this process, from ketra-send and from another Python process; the real
server's worker found by its class."""

import os
import subprocess
import threading

import pytest

import ketra
from conftest import WAIT_S, program, run_send

_RETITLE = ketra.WM_USER + 9

# A second process: makes a window named by its arguments, prints its handle, sets the title
# that a send of _RETITLE asks for, and ends when its stdin does.
_CHILD = f"""
import sys, ketra
def proc(hwnd, msg, wparam, lparam):
    if msg == {_RETITLE}:
        ketra.set_window_text(hwnd, "retitled " + str(wparam))
        return 1
    return 0
with ketra.Window(proc, class_name=sys.argv[1], title=sys.argv[2]) as window:
    print(window.handle, flush=True)
    sys.stdin.read()
"""


@pytest.fixture
def other_process(python, python_env):
    started = []

    def start(class_name, title):
        child = subprocess.Popen([python, "-c", _CHILD, class_name, title], env=python_env, text=True,
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        started.append(child)
        line = child.stdout.readline()
        assert line, f"the child made no window: {child.stderr.read()}"
        return int(line)

    yield start
    for child in started:
        child.stdin.close()
        child.wait(WAIT_S)


def find_all(class_name=None, title=None):
    found, after = [], 0
    while (hwnd := ketra.find_window(class_name, title, after)) is not None:
        assert hwnd > after
        found.append(hwnd)
        after = hwnd
    return found


def test_windows_are_found_by_class_title_or_both_in_any_case_message_only_ones_too(recording_window,
                                                                                     other_process):
    here = recording_window(class_name="Py.Viewer", title="Ünïcode title")
    hidden = recording_window(class_name="Py.Viewer", title="Hidden", message_only=True)
    there = other_process("Py.Viewer", "There")
    cases = [
        (("py.viewer", None), {here.handle, hidden.handle, there}),
        ((None, "THERE"), {there}),
        (("Py.Viewer", "Ünïcode TITLE"), {here.handle}),
        (("Py.Viewer", "ÜNÏCODE title"), set()),  # beyond ASCII, case counts
        (("Py.View", None), set()),
    ]
    for (class_name, title), expected in cases:
        found = find_all(class_name, title)
        assert set(found) == expected and len(found) == len(expected), (class_name, title)


def test_a_title_set_in_another_process_is_seen_here_and_listed(other_process):
    there = other_process("Py.Retitled", "first")
    assert ketra.get_window_text(there) == "first"
    assert ketra.send_message(there, _RETITLE, 5) == 1
    assert ketra.get_window_text(there) == "retitled 5"
    assert ketra.find_window(None, "Retitled 5") == there
    listed = {w.handle: w for w in ketra.list_windows()}
    assert (listed[there].class_name, listed[there].title) == ("Py.Retitled", "retitled 5")
    with pytest.raises(ketra.Error) as refused:
        ketra.set_window_text(there, "mine")
    assert refused.value.code == ketra.ERROR_ACCESS_DENIED


def test_the_owner_of_a_window_is_its_process_and_thread_in_this_process_or_another(other_process,
                                                                                   recording_window):
    there = other_process("Py.Owned", "")
    pid = {w.handle: w.pid for w in ketra.list_windows()}[there]
    there_pid, there_thread = ketra.window_owner(there)
    assert there_pid == pid
    assert there_thread not in (0, pid), "the child's window belongs to its loop thread"
    # A window's procedure runs on its owner thread: it answers with that thread's id.
    here = recording_window(answer=lambda msg, wparam, lparam: threading.get_native_id())
    loop_thread = ketra.send_message(here.handle, ketra.WM_USER)
    assert loop_thread != threading.get_native_id()
    assert ketra.window_owner(here.handle) == (os.getpid(), loop_thread)
    here.close()
    with pytest.raises(ketra.Error) as gone:
        ketra.window_owner(here.handle)
    assert gone.value.code == ketra.ERROR_INVALID_WINDOW_HANDLE


def test_ketra_send_lists_and_finds_a_python_window_by_its_names(recording_window):
    window = recording_window(class_name="Py.Listed", title="two words")
    ketra.set_window_text(window.handle, "three short words")
    lines = run_send("--list").splitlines()
    assert f'{window.handle} ' in "\n".join(lines)
    mine = [line for line in lines if line.startswith(f"{window.handle} ")]
    assert mine and mine[0].endswith('"Py.Listed" "three short words"')
    assert run_send("--find", "PY.LISTED", "--title", "three short words", "--wparam", 4, "--lparam", 3) == "result 7"
    assert window.next_message()[2:] == (0x0800, 4, 3)


def test_names_too_long_or_with_a_nul_are_refused_before_anything_is_made(recording_window):
    for options in ({"class_name": "x" * (ketra.WINDOW_NAME_MAX + 1)}, {"title": "a\0b"}):
        with pytest.raises(ValueError):
            recording_window(**options)
    window = recording_window(class_name="é" * (ketra.WINDOW_NAME_MAX // 2))
    assert ketra.find_window("é" * (ketra.WINDOW_NAME_MAX // 2)) == window.handle
    with pytest.raises(ValueError):
        ketra.set_window_text(window.handle, "y" * (ketra.WINDOW_NAME_MAX + 1))


def test_the_servers_worker_is_found_by_its_class(server):
    assert ketra.find_window(ketra.SERVER_WINDOW_CLASS) == server.handle
    assert ketra.get_window_text(server.handle) == ""
    assert ketra.find_window(ketra.SERVER_WINDOW_CLASS, None, server.handle) is None
    done = subprocess.run([program("KETRA_SEND"), "--find", "NoSuchClass"], capture_output=True, text=True,
                          timeout=WAIT_S)
    assert done.returncode == 3 and 'no window of class "NoSuchClass"' in done.stderr
