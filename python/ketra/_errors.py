"""The one exception the module raises for a failure the C library reports, and the runtime
folder's check, whose words name the folder and what is wrong with it."""

import ctypes

from ._constants import ERROR_INVALID_WINDOW_HANDLE, ERROR_RUNTIME_UNAVAILABLE
from ._library import lib


def strerror(code):
    """The C library's words for an error number."""
    text = lib.ketra_strerror(code)
    return text.decode("utf-8", "replace") if text else f"error {code}"


def runtime_folder():
    """The path of the runtime folder this process's calls use (or would use: nothing is made)."""
    length = ctypes.c_size_t(0)
    capacity = 256
    while True:
        buffer = ctypes.create_string_buffer(capacity)
        code = lib.ketra_get_runtime_folder(buffer, capacity, ctypes.byref(length))
        if code != 0:
            raise Error(code, "find the runtime folder")
        if length.value < capacity:
            return buffer.value.decode("utf-8", "surrogateescape")
        capacity = length.value + 1


def _folder_problem():
    """(code, words) of the runtime folder's check: (0, "") when the folder can be used."""
    problem = ctypes.create_string_buffer(1024)
    code = lib.ketra_check_runtime_folder(problem, len(problem))
    return code, problem.value.decode("utf-8", "replace")


class Error(Exception):
    """A call into libketra failed: .code is its error number (1400 no such window, 1460 timed
    out, ...), .message the library's words for it, .folder the runtime folder where the cause
    lies there (no window in it, or a folder that cannot be used) and .reason what is wrong with
    that folder (None when nothing is)."""

    def __init__(self, code, context="", reason=None):
        self.code = code
        self.message = strerror(code)
        self.folder = None
        self.reason = reason
        detail = ""
        if code == ERROR_RUNTIME_UNAVAILABLE:
            if self.reason is None:
                _, problem = _folder_problem()
                self.reason = problem or None
            self.folder = _folder_or_none()
            detail = f": {self.reason}" if self.reason else (
                f" (the runtime folder {self.folder})" if self.folder else "")
        elif code == ERROR_INVALID_WINDOW_HANDLE:
            self.folder = _folder_or_none()
            detail = f" in the runtime folder {self.folder}" if self.folder else ""
        text = f"{context}: {self.message}" if context else self.message
        super().__init__(f"{text}{detail} (error {code})")


def _folder_or_none():
    try:
        return runtime_folder()
    except Error:
        return None


def check_runtime_folder():
    """Checks the runtime folder every other call uses (makes it, mode 0700, if missing) and
    returns its path; raises Error (code ERROR_RUNTIME_UNAVAILABLE) naming the folder and what is
    wrong with it otherwise. Call it first to tell a user precisely why nothing can be reached."""
    code, problem = _folder_problem()
    if code != 0:
        raise Error(code, "check the runtime folder", reason=problem or None)
    return runtime_folder()


def check(code, context=""):
    """Raises Error for a non-zero result of a C function."""
    if code != 0:
        raise Error(code, context)
