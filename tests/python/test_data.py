"""send_data and copydata: data messages from this process and from another Python process, whose
bytes the receiving procedure checks by hash; posting one is refused."""

import hashlib
import subprocess
import textwrap
import threading

import pytest

import ketra
from conftest import WAIT_S


def pattern(size):
    """size bytes that differ from any shifted or truncated copy of themselves."""
    block = bytes(range(251))
    return (block * (size // len(block) + 1))[:size]


class DataWindow:
    """A window whose procedure answers a data message with its size and keeps (from, tag, sha256)."""

    def __init__(self):
        self.seen = []
        self._lock = threading.Lock()
        self.window = ketra.Window(self._proc)

    def _proc(self, hwnd, msg, wparam, lparam):
        if msg != ketra.WM_COPYDATA:
            return 0
        tag, body = ketra.copydata(lparam)
        with self._lock:
            self.seen.append((wparam, tag, hashlib.sha256(body).hexdigest()))
        return len(body)


@pytest.fixture
def data_window():
    window = DataWindow()
    yield window
    window.window.close()


@pytest.mark.parametrize("size", [0, 5, 16 * 1024 * 1024], ids=["empty", "a few bytes", "16 MiB"])
def test_data_from_another_process_arrives_whole(data_window, python, python_env, size):
    done = subprocess.run([python, "-c", textwrap.dedent(f"""
        import ketra
        block = bytes(range(251))
        data = (block * ({size} // len(block) + 1))[:{size}]
        print(ketra.send_data({data_window.window.handle}, tag=0xFEDCBA9876543210, data=data,
                              timeout_ms={WAIT_S * 1000}, from_hwnd=77))
    """)], capture_output=True, text=True, env=python_env, timeout=WAIT_S * 2)
    assert done.returncode == 0, done.stderr
    assert int(done.stdout) == size
    assert data_window.seen == [(77, 0xFEDCBA9876543210, hashlib.sha256(pattern(size)).hexdigest())]


def test_data_from_this_process_and_a_post_of_it_refused(data_window):
    hwnd = data_window.window.handle
    assert ketra.send_data(hwnd, 3, b"in process", timeout_ms=WAIT_S * 1000) == len(b"in process")
    assert data_window.seen == [(0, 3, hashlib.sha256(b"in process").hexdigest())]
    with pytest.raises(ketra.Error) as raised:
        ketra.post_message(hwnd, ketra.WM_COPYDATA)
    assert raised.value.code == ketra.ERROR_MESSAGE_SYNC_ONLY
    with pytest.raises(ketra.Error) as raised:
        ketra.send_data(hwnd, 0, bytes(ketra.DATA_LIMIT + 1))
    assert raised.value.code == ketra.ERROR_DATA_TOO_LARGE
    assert len(data_window.seen) == 1
