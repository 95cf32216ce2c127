"""Window names: every window has a class name, given when it is made, and a title, which its
process may change. Both are str (sent as UTF-8) of at most WINDOW_NAME_MAX bytes; ASCII letters
are compared without regard to case, every other character exactly."""

import ctypes

from . import _arguments as arg
from ._constants import ERROR_INVALID_WINDOW_HANDLE, WINDOW_NAME_MAX
from ._errors import Error, check
from ._library import lib


def encode_name(what, name):
    """name (str, bytes or None for empty) as the library takes it; ValueError when too long or
    holding a NUL."""
    raw = b"" if name is None else name.encode("utf-8") if isinstance(name, str) else bytes(name)
    if len(raw) > WINDOW_NAME_MAX or b"\0" in raw:
        raise ValueError(f"a window's {what} has at most {WINDOW_NAME_MAX} bytes and no NUL: {name!r}")
    return raw


def find_window(class_name=None, title=None, after=0):
    """The handle of the first live window of the user, message-only ones included, whose class
    name and title are those given (None: any), in handle order after the handle after (0: from
    the first); None when no window matches."""
    hwnd = ctypes.c_uint32(0)
    wanted_class = None if class_name is None else encode_name("class name", class_name)
    wanted_title = None if title is None else encode_name("title", title)
    code = lib.ketra_find_window(wanted_class, wanted_title, arg.u32("after", after), ctypes.byref(hwnd))
    if code == ERROR_INVALID_WINDOW_HANDLE:
        return None
    check(code, "find a window")
    return hwnd.value


def set_window_text(hwnd, title):
    """Gives a window of this process a new title, which every process sees at once."""
    check(lib.ketra_set_window_text(arg.u32("hwnd", hwnd), encode_name("title", title)),
          f"set the title of window {hwnd}")


def get_window_text(hwnd):
    """The title of any live window of the user (str)."""
    buffer = ctypes.create_string_buffer(WINDOW_NAME_MAX + 1)
    length = ctypes.c_size_t(0)
    code = lib.ketra_get_window_text(arg.u32("hwnd", hwnd), buffer, len(buffer), ctypes.byref(length))
    if code != 0:
        raise Error(code, f"read the title of window {hwnd}")
    return buffer.raw[: length.value].decode("utf-8", "replace")


def window_owner(hwnd):
    """(pid, thread_id) of the process and thread that own any live window of the user, read
    without waiting for it; either is 0 when it cannot be told. Raises Error 1400 for no live
    window."""
    pid = ctypes.c_uint32(0)
    thread_id = ctypes.c_uint32(0)
    check(lib.ketra_window_owner(arg.u32("hwnd", hwnd), ctypes.byref(pid), ctypes.byref(thread_id)),
          f"ask who owns window {hwnd}")
    return pid.value, thread_id.value
