"""Data messages: bytes with a 64-bit tag sent to a window (ketra_send_data), and what a window's
procedure makes of the lparam of the WM_COPYDATA it gets."""

import ctypes

from . import _arguments as arg
from ._constants import INFINITE
from ._errors import check
from ._library import lib


class _CopyData(ctypes.Structure):
    """ketra_copydata: what a data message's lparam points to during the procedure's call."""
    _fields_ = [("size", ctypes.c_uint32), ("tag", ctypes.c_uint64), ("data_size", ctypes.c_uint64),
                ("data", ctypes.c_void_p)]


def send_data(hwnd, tag, data, timeout_ms=INFINITE, from_hwnd=0):
    """Sends data (bytes-like, at most DATA_LIMIT bytes) with tag to the window and waits for its
    procedure, which gets WM_COPYDATA with wparam from_hwnd; returns the procedure's result. Raises
    ketra.Error (ERROR_DATA_TOO_LARGE before anything is sent, ERROR_TIMEOUT after timeout_ms)."""
    raw = bytes(data)  # the library refuses more than DATA_LIMIT bytes before it sends any
    result = ctypes.c_int64()
    check(lib.ketra_send_data(arg.u32("hwnd", hwnd), arg.u64("from_hwnd", from_hwnd), arg.u64("tag", tag), raw,
                              len(raw), arg.u32("timeout_ms", timeout_ms), 0, ctypes.byref(result)),
          f"send data to window {hwnd}")
    return result.value


def copydata(lparam):
    """The (tag, bytes) of the WM_COPYDATA whose lparam a window's procedure got: a copy, since
    the message's bytes live only during the call."""
    if not lparam:
        raise ValueError("no data message's lparam: 0")
    view = ctypes.cast(ctypes.c_void_p(lparam), ctypes.POINTER(_CopyData)).contents
    if view.size < ctypes.sizeof(_CopyData):
        raise ValueError(f"a data message's lparam of an unknown size {view.size}")
    body = ctypes.string_at(view.data, view.data_size) if view.data_size else b""
    return view.tag, body
