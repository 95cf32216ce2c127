"""What a window procedure can do about a message another thread or process sent it and waits
for: release the sender before the procedure has finished (reply_message), and ask whether the
message was sent at all (in_send_message)."""

import ctypes

from . import _arguments as arg
from ._errors import check
from ._library import lib


def reply_message(result):
    """Inside a procedure handling a message sent by another thread or process: releases the
    sender now with `result` (a signed 64-bit integer) and returns True; the procedure's own return
    value is then ignored. False, doing nothing, for a direct call from the same thread, a posted
    message, outside a procedure, or once the message was answered."""
    replied = ctypes.c_int(0)
    check(lib.ketra_reply_message(arg.i64("result", result), ctypes.byref(replied)))
    return replied.value != 0


def in_send_message():
    """True while the calling thread's procedure handles a message sent by another thread or
    process."""
    return lib.ketra_in_send_message(None) != 0


def in_send_message_flags():
    """ISMEX_NOSEND, or ISMEX_SEND with ISMEX_REPLIED once reply_message has answered it."""
    flags = ctypes.c_uint32(0)
    lib.ketra_in_send_message(ctypes.byref(flags))
    return flags.value
