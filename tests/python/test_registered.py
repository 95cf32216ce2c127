"""register_message and registered_message_name: the same number for the same name in another
process, with ASCII case folded; and ketra-send --registered, which reaches a window by that name."""

import os
import subprocess

import pytest

import ketra
from conftest import WAIT_S, program


def register_in_child(python, python_env, *names):
    code = "import sys, ketra; print(*[ketra.register_message(n) for n in sys.argv[1:]])"
    done = subprocess.run([python, "-c", code, *names], env=python_env, capture_output=True, text=True,
                          timeout=WAIT_S)
    assert done.returncode == 0, done.stderr
    return [int(n) for n in done.stdout.split()]


def test_another_process_gets_the_same_numbers(python, python_env):
    mine = [ketra.register_message(n) for n in ("py.First", "py.Second", "py.\u00c4")]
    assert all(ketra.REGISTERED_MESSAGE_FIRST <= n <= ketra.REGISTERED_MESSAGE_LAST for n in mine)
    assert len(set(mine)) == 3
    theirs = register_in_child(python, python_env, "PY.FIRST", "py.second", "py.\u00e4", "py.\u00c4")
    assert theirs[:2] == mine[:2]
    assert theirs[2] != mine[2]  # beyond ASCII, case is not folded
    assert theirs[3] == mine[2]
    assert ketra.registered_message_name(mine[0]) == "py.First"
    assert ketra.registered_message_name(theirs[2]) == "py.\u00e4"


def test_bad_names_and_numbers_are_refused():
    for name in ("", "x" * 256, "a\0b"):
        with pytest.raises(ValueError):
            ketra.register_message(name)
    assert ketra.register_message("y" * 255) == ketra.register_message(b"Y" * 255)
    for number in (0, ketra.WM_USER, ketra.REGISTERED_MESSAGE_LAST, 0x10000):
        with pytest.raises(ketra.Error) as refused:
            ketra.registered_message_name(number)
        assert refused.value.code == ketra.ERROR_INVALID_PARAMETER


def test_ketra_send_sends_a_message_by_its_name(recording_window):
    window = recording_window()
    number = ketra.register_message("py.Sent.By.Name")
    done = subprocess.run([program("KETRA_SEND"), str(window.handle), "--registered", "PY.SENT.BY.NAME",
                           "--wparam", "7"], capture_output=True, text=True, timeout=WAIT_S)
    assert done.returncode == 0, done.stderr
    _, hwnd, msg, wparam, _ = window.next_message()
    assert (hwnd, msg, wparam) == (window.handle, number, 7)
    assert done.stdout.strip() == "result 7"


def test_ketra_send_says_why_a_table_is_refused(tmp_path):
    folder = tmp_path / "runtime"
    folder.mkdir(mode=0o700)
    (folder / "registered-messages").write_bytes(b"not a table of names")
    done = subprocess.run([program("KETRA_SEND"), "123", "--registered", "x"], capture_output=True, text=True,
                          timeout=WAIT_S, env={**os.environ, "KETRA_RUNTIME_DIR": str(folder)})
    assert done.returncode == 6
    assert f"{folder}/registered-messages is refused: it does not start with its header" in done.stderr
    assert done.stdout == ""
