"""Window messages between the programs of one user, over libketra (the C library's API through
ctypes, so that there is one implementation of the protocol).

    import ketra
    COUNTED = 0x0800  # the message ketra-server counts, on channel WParam 1 or 2
    ketra.send_message(handle, COUNTED, 1)     # the procedure's result
    ketra.post_message(handle, COUNTED, 2)
    with ketra.Window(lambda hwnd, msg, wparam, lparam: 0) as window:
        print(window.handle)

The library is $KETRA_LIBRARY if set, else libketra.so.2 from the system's library path.
Failures raise ketra.Error (its .code is the error number; for a handle with no window or a runtime
folder that cannot be used, its words name the folder, and ketra.check_runtime_folder() says what
is wrong with it); values that do not fit the 32-bit
arguments raise ValueError before anything is sent.
"""

from . import _constants
from ._constants import *  # noqa: F401,F403  (the message and error numbers)
from ._errors import Error, check_runtime_folder, runtime_folder, strerror
from ._registered import register_message, registered_message_name
from ._version import version
from ._messages import Delivery, ListedWindow, broadcast, list_windows, post_message, send_message
from ._timers import kill_timer, set_timer
from ._data import copydata, send_data
from ._notify import send_message_callback, send_notify_message
from ._window import Window
from ._names import find_window, get_window_text, set_window_text, window_owner
from ._async import AsyncWindow, send_async
from ._replies import in_send_message, in_send_message_flags, reply_message

__all__ = [
    "Error", "strerror", "check_runtime_folder", "runtime_folder", "send_message", "post_message", "broadcast", "list_windows", "Window",
    "Delivery", "ListedWindow", "version",
]
__all__ += ["set_timer", "kill_timer"]
__all__ += ["register_message", "registered_message_name"]
__all__ += ["find_window", "set_window_text", "get_window_text", "window_owner"]
__all__ += ["send_data", "copydata"]
__all__ += ["send_notify_message", "send_message_callback"]
__all__ += ["AsyncWindow", "send_async"]
__all__ += ["reply_message", "in_send_message", "in_send_message_flags"]
__all__ += [name for name in vars(_constants) if name.isupper()]
