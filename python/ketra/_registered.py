"""Registered messages: a message number agreed on by name, the same in every process of the
user (ketra_register_message). Names are str (sent as UTF-8) or bytes, 1 to 255 bytes; ASCII
letters are compared without regard to case, every other character exactly."""

import ctypes

from ._constants import ERROR_RUNTIME_UNAVAILABLE, REGISTERED_MESSAGE_NAME_MAX
from ._errors import Error
from ._library import lib



def _table_problem():
    problem = ctypes.create_string_buffer(1024)
    code = lib.ketra_check_registered_messages(problem, len(problem))
    return problem.value.decode("utf-8", "replace") if code != 0 else None


def register_message(name):
    """The number (0xC000 to 0xFFFF) registered for name, registering it if no process of the
    user has yet. Raises ValueError for a name that is empty, longer than 255 bytes or holds a
    NUL; ketra.Error otherwise (ERROR_NOT_ENOUGH_QUOTA: every number is taken;
    ERROR_RUNTIME_UNAVAILABLE: the table is refused, and the error's words say why)."""
    raw = name.encode("utf-8") if isinstance(name, str) else bytes(name)
    if not raw or len(raw) > REGISTERED_MESSAGE_NAME_MAX or b"\0" in raw:
        raise ValueError(f"a message's name has 1 to {REGISTERED_MESSAGE_NAME_MAX} bytes and no NUL: {name!r}")
    msg = ctypes.c_uint32(0)
    code = lib.ketra_register_message(raw, ctypes.byref(msg))
    if code != 0:
        reason = _table_problem() if code == ERROR_RUNTIME_UNAVAILABLE else None
        raise Error(code, f"register the message {name!r}", reason=reason)
    return msg.value


def registered_message_name(msg):
    """The name registered with msg, as first spelt (str; bytes that are not UTF-8 are kept as
    surrogates). Raises ketra.Error with ERROR_INVALID_PARAMETER when no name has msg."""
    buffer = ctypes.create_string_buffer(REGISTERED_MESSAGE_NAME_MAX + 1)
    length = ctypes.c_size_t(0)
    code = lib.ketra_registered_message_name(msg, buffer, len(buffer), ctypes.byref(length))
    if code != 0:
        raise Error(code, f"find the name of message {msg:#x}")
    return buffer.raw[: length.value].decode("utf-8", "surrogateescape")
