"""examples/client.py and examples/receiver.py, run as a user runs them, against real programs."""

import os
import subprocess

import ketra
from conftest import WAIT_S, LineReader, run_send

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")


def example(name):
    return os.path.join(EXAMPLES, name)


def test_client_sends_and_posts_to_the_server(server, python, python_env):
    done = subprocess.run([python, example("client.py"), str(server.handle), "3"], capture_output=True,
                          text=True, env=python_env, timeout=WAIT_S)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert f"window {server.handle}: process {server.process.pid}, ketra-server" in lines
    assert lines[-1] == "sent 3 to channel 1, posted 1 to channel 2"
    server.wait_for_counts(channel1=3, channel2=1)


def test_client_names_a_dead_handle_in_words(python, python_env):
    with ketra.Window(lambda *message: 0) as window:
        dead = window.handle
    done = subprocess.run([python, example("client.py"), str(dead)], capture_output=True, text=True,
                          env=python_env, timeout=WAIT_S)
    assert done.returncode == 1
    assert done.stderr.strip() == (f"client.py: send to window {dead}: {ketra.strerror(1400)} in the runtime folder "
                                   f"{ketra.runtime_folder()} (error 1400)")


def test_receiver_prints_what_it_gets_and_ends_on_wm_close(python, python_env):
    receiver = subprocess.Popen([python, example("receiver.py")], stdout=subprocess.PIPE, text=True,
                                env=python_env)
    try:
        output = LineReader(receiver)
        word, _, handle = output.next().partition(" ")
        assert word == "handle" and handle.isdigit()
        assert run_send(handle, "--msg", 0x401, "--wparam", 7, "--lparam", -2) == "result 1"
        assert output.next() == "message 0x0401 wparam 7 lparam -2"
        assert ketra.send_message(int(handle), ketra.WM_USER, 1) == 2
        assert output.next() == "message 0x0400 wparam 1 lparam 0"
        assert run_send(handle, "--close") == "result 3"
        assert output.next() == "message 0x0010 wparam 0 lparam 0"
        assert receiver.wait(WAIT_S) == 0
    finally:
        receiver.kill()
        receiver.wait(WAIT_S)
