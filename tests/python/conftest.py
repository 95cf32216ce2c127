"""What the Python module's tests share: a private runtime folder for the whole run, the real
headless server, ketra-send, and a window that records what it receives.

ctest passes the programs and the library: KETRA_LIBRARY (libketra.so.2 of the build tree),
KETRA_SERVER (ketra-server), KETRA_SEND (ketra-send); the module itself comes from PYTHONPATH.
Every wait is on an event (a line of the server, a message recorded), bounded by WAIT_S."""

import atexit
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading

import pytest

WAIT_S = 30

# Before the module is imported: every window of the run, ours and the programs', lives here.
_runtime = tempfile.mkdtemp(prefix="ketra-python-test-")  # mode 0700, as the runtime wants
os.environ["KETRA_RUNTIME_DIR"] = _runtime
atexit.register(shutil.rmtree, _runtime, True)  # runs after the module has closed its windows

import ketra  # noqa: E402


def program(variable):
    path = os.environ.get(variable)
    if not path or not os.access(path, os.X_OK):
        pytest.fail(f"{variable} must name the built program (ctest sets it); it is {path!r}")
    return path


def run_send(*args):
    """Runs ketra-send with the arguments; returns its standard output, stripped."""
    done = subprocess.run([program("KETRA_SEND"), *map(str, args)], capture_output=True, text=True,
                          timeout=WAIT_S)
    assert done.returncode == 0, f"ketra-send {args} ended with {done.returncode}: {done.stderr}"
    return done.stdout.strip()


class LineReader:
    """The lines a child process writes, read on a thread so that a wait for one can be bounded."""

    def __init__(self, process):
        self._lines = queue.Queue()
        self._thread = threading.Thread(target=self._read, args=(process.stdout,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for line in stream:
            self._lines.put(line.rstrip("\n"))
        self._lines.put(None)

    def next(self):
        try:
            line = self._lines.get(timeout=WAIT_S)
        except queue.Empty:
            raise AssertionError(f"no line within {WAIT_S} s") from None
        if line is None:
            raise AssertionError("the program ended its output")
        return line


# The message ketra-server counts, on the channel given as WParam (1 or 2): the server's own
# number (above WM_USER), so the module leaves it to the programs that talk to the server.
COUNTED_MSG = 0x0800


class HeadlessServer:
    """ketra-server --headless: its handle, and its counts as its output reports them."""

    def __init__(self):
        self.process = subprocess.Popen([program("KETRA_SERVER"), "--headless"], stdout=subprocess.PIPE,
                                        text=True)
        self.output = LineReader(self.process)
        word, _, value = self.output.next().partition(" ")
        assert word == "handle" and value.isdigit(), f"the server's first line: {word} {value}"
        self.handle = int(value)
        self.counts = {"channel1": 0, "channel2": 0}

    def wait_for_counts(self, channel1, channel2):
        """Reads the server's lines until its counts are these; a count beyond one fails (counts
        only grow, so it can never come back)."""
        wanted = {"channel1": channel1, "channel2": channel2}
        while self.counts != wanted:
            line = self.output.next()
            channel, _, value = line.partition(" ")
            assert channel in wanted and value.isdigit(), f"unexpected server line: {line}"
            self.counts[channel] = int(value)
            assert self.counts[channel] <= wanted[channel], f"counted too many: {line}, expected {wanted}"

    def stop(self):  # again after a stop: checks the same exit status
        if self.process.poll() is None:
            self.process.terminate()
        assert self.process.wait(WAIT_S) == 0


@pytest.fixture
def server():
    started = HeadlessServer()
    yield started
    started.stop()


class RecordingWindow(ketra.Window):
    """A window that records every message it gets, with the thread it got it on, and answers
    with answer(msg, wparam, lparam) (wparam + lparam unless told otherwise)."""

    def __init__(self, answer=lambda msg, wparam, lparam: wparam + lparam, **options):
        self.received = queue.Queue()
        self._answer = answer
        super().__init__(self._record, **options)

    def _record(self, hwnd, msg, wparam, lparam):
        self.received.put((threading.get_ident(), hwnd, msg, wparam, lparam))
        return self._answer(msg, wparam, lparam)

    def next_message(self, skip=(ketra.WM_DESTROY, ketra.WM_NCDESTROY)):
        """The next message recorded, other than the numbers in skip, waited for."""
        while True:
            try:
                record = self.received.get(timeout=WAIT_S)
            except queue.Empty:
                raise AssertionError(f"window {self.handle} got no message within {WAIT_S} s") from None
            if record[2] not in skip:
                return record


@pytest.fixture
def recording_window():
    made = []

    def make(**options):
        made.append(RecordingWindow(**options))
        return made[-1]

    yield make
    for window in made:
        window.close()


@pytest.fixture
def open_runtime_folder(tmp_path):
    """A runtime folder the runtime must refuse: open to everyone (0777). The private one is made
    above, before the module is imported; this one is for a child process's environment."""
    folder = tmp_path / "open"
    folder.mkdir()
    folder.chmod(0o777)
    return str(folder)


@pytest.fixture
def python_env():
    """The environment for a child Python process that imports the module as this one does."""
    return dict(os.environ, PYTHONDONTWRITEBYTECODE="1")


@pytest.fixture
def python():
    return sys.executable
