"""Loads libketra and declares the C functions' signatures, so that ctypes converts every
argument and result exactly as ketra/ketra.h declares them. The structures are the header's
structs field for field: tests/python/test_layouts.py fails on any difference, in a name, an
order, a type, an offset or a size."""

import ctypes
import os

# The C library's major version: the module speaks this ABI and no other.
SONAME = "libketra.so.2"


class BroadcastResult(ctypes.Structure):
    """Handed to BROADCAST_CALLBACK by the library, which sets its size."""
    _fields_ = [("size", ctypes.c_uint32), ("hwnd", ctypes.c_uint32), ("error", ctypes.c_int),
                ("result", ctypes.c_int64)]


class WindowInfo(ctypes.Structure):
    _fields_ = [
        ("size", ctypes.c_uint32),
        ("hwnd", ctypes.c_uint32),
        ("pid", ctypes.c_uint32),
        ("program", ctypes.c_char * 64),
        ("class_name", ctypes.c_char * 256),  # KETRA_WINDOW_NAME_MAX + 1
        ("title", ctypes.c_char * 256),
    ]


class Message(ctypes.Structure):
    """Size-first, as ketra/ketra.h's structs: a new one carries its own size."""
    _fields_ = [
        ("size", ctypes.c_uint32),
        ("hwnd", ctypes.c_uint32),
        ("msg", ctypes.c_uint32),
        ("time", ctypes.c_uint32),
        ("wparam", ctypes.c_uint64),
        ("lparam", ctypes.c_int64),
    ]

    def __init__(self, **fields):
        super().__init__(size=ctypes.sizeof(Message), **fields)


# int64_t (*ketra_window_proc)(void *user_data, uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam)
WINDOW_PROC = ctypes.CFUNCTYPE(
    ctypes.c_int64, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint64, ctypes.c_int64
)

# void (*ketra_broadcast_callback)(void *user_data, const ketra_broadcast_result *outcome)
BROADCAST_CALLBACK = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(BroadcastResult))
# ketra_send_message_callback's callback: user_data, hwnd, msg, result.
SEND_CALLBACK = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_int64)

# void (*ketra_timer_proc)(void *user_data, uint32_t hwnd, uint32_t msg, uint64_t id, uint32_t time)
TIMER_PROC = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint64, ctypes.c_uint32)

_u32 = ctypes.c_uint32
_u64 = ctypes.c_uint64
_i64 = ctypes.c_int64
_int = ctypes.c_int
_size = ctypes.c_size_t
_P = ctypes.POINTER

# name: (result type, argument types)
_SIGNATURES = {
    "ketra_send_message": (_int, [_u32, _u32, _u64, _i64, _P(_i64)]),
    "ketra_send_message_timeout": (_int, [_u32, _u32, _u64, _i64, _u32, _P(_i64)]),
    "ketra_send_message_cancellable": (_int, [_u32, _u32, _u64, _i64, _u32, _int, _P(_i64)]),
    "ketra_post_message": (_int, [_u32, _u32, _u64, _i64]),
    "ketra_post_message_timeout": (_int, [_u32, _u32, _u64, _i64, _u32]),
    "ketra_strerror": (ctypes.c_char_p, [_int]),
    "ketra_check_runtime_folder": (_int, [ctypes.c_char_p, _size]),
    "ketra_get_runtime_folder": (_int, [ctypes.c_char_p, _size, _P(_size)]),
    "ketra_broadcast": (_int, [_u32, _u64, _i64, _u32, _u32, BROADCAST_CALLBACK, ctypes.c_void_p, _P(_size)]),
    "ketra_list_windows": (_int, [_P(WindowInfo), _size, _P(_size)]),
    "ketra_window_create": (_int, [ctypes.c_char_p, ctypes.c_char_p, WINDOW_PROC, ctypes.c_void_p, _u32, _P(_u32)]),
    "ketra_find_window": (_int, [ctypes.c_char_p, ctypes.c_char_p, _u32, _P(_u32)]),
    "ketra_set_window_text": (_int, [_u32, ctypes.c_char_p]),
    "ketra_get_window_text": (_int, [_u32, ctypes.c_char_p, _size, _P(_size)]),
    "ketra_window_owner": (_int, [_u32, _P(_u32), _P(_u32)]),
    "ketra_window_destroy": (_int, [_u32]),
    "ketra_get_message": (_int, [_P(Message), _u32, _u32, _u32]),
    "ketra_dispatch_message": (_int, [_P(Message), _P(_i64)]),
    "ketra_post_thread_message": (_int, [_u32, _u32, _u64, _i64]),
    "ketra_current_thread_id": (_u32, []),
    "ketra_queue_fd": (_int, [_P(_int)]),
    "ketra_dispatch_pending": (_int, [_P(_int), _P(_int)]),
    "ketra_set_timer": (_int, [_u32, ctypes.c_uint64, _u32, TIMER_PROC, ctypes.c_void_p, _P(ctypes.c_uint64)]),
    "ketra_kill_timer": (_int, [_u32, ctypes.c_uint64]),
    "ketra_version": (_int, []),
    "ketra_register_message": (_int, [ctypes.c_char_p, _P(_u32)]),
    "ketra_registered_message_name": (_int, [_u32, ctypes.c_char_p, _size, _P(_size)]),
    "ketra_check_registered_messages": (_int, [ctypes.c_char_p, _size]),
    "ketra_send_data": (_int, [_u32, _u64, _u64, ctypes.c_void_p, _size, _u32, _u32, _P(_i64)]),
    "ketra_reply_message": (_int, [_i64, _P(_int)]),
    "ketra_in_send_message": (_int, [_P(_u32)]),
    # notifications
    "ketra_send_notify_message": (_int, [_u32, _u32, _u64, _i64]),
    "ketra_send_message_callback": (_int, [_u32, _u32, _u64, _i64, SEND_CALLBACK, ctypes.c_void_p]),
}


def _load():
    path = os.environ.get("KETRA_LIBRARY") or SONAME
    try:
        library = ctypes.CDLL(path)
    except OSError as error:
        where = "KETRA_LIBRARY names " + path if os.environ.get("KETRA_LIBRARY") else (
            "install the package libketra2, or set KETRA_LIBRARY to the path of " + SONAME)
        raise ImportError(f"ketra: cannot load the C library {path} ({where}): {error}") from None
    for name, (result, arguments) in _SIGNATURES.items():
        try:
            function = getattr(library, name)
        except AttributeError:
            raise ImportError(f"ketra: {path} has no function {name}: it is not a matching libketra") from None
        function.restype = result
        function.argtypes = arguments
    return library


lib = _load()
