"""Numbers a program talking to windows needs, as <ketra/numbers.h> (included by ketra.h) defines
them: tests/python/test_constants.py fails on any that differs from the header or is missing.
Numbers of one program's own messages are that program's: they are not defined here."""

INFINITE = 0xFFFFFFFF  # a time-out that never ends
HWND_BROADCAST = 0xFFFF  # every window of the user's session
QUEUE_QUOTA = 10000  # posted messages a window's queue holds; the next post fails
BROADCAST_POST = 0x1  # flag of the C broadcast: post rather than send (broadcast(post=True))
POST_TIMEOUT_MS = 5000  # how long a post waits at most for a stopped program, unless told otherwise

WM_NULL = 0x0000
WM_DESTROY = 0x0002  # the window is being destroyed
WM_CLOSE = 0x0010  # please close: the program decides
WM_QUERYENDSESSION = 0x0011
WM_QUIT = 0x0012  # ends a message loop
WM_ENDSESSION = 0x0016
WM_NCDESTROY = 0x0082  # a window's last message
WM_TIMER = 0x0113  # wparam = the timer's id (set_timer)
WM_COPYDATA = 0x004A  # a data message (send_data); read its lparam with copydata()
WM_USER = 0x0400  # from here up, the programs' own numbers

DATA_LIMIT = 0x4000000  # bytes one data message carries at most (64 MiB)

REGISTERED_MESSAGE_FIRST = 0xC000  # numbers register_message gives to names, from here ...
REGISTERED_MESSAGE_LAST = 0xFFFF  # ... to here: 16384 names per user
REGISTERED_MESSAGE_NAME_MAX = 255  # bytes of a name, in UTF-8

WINDOW_NAME_MAX = 255  # bytes of a window's class name or title, in UTF-8
SERVER_WINDOW_CLASS = "KetraMsgServerWorker"  # the class of ketra-server's message-thread window

ERROR_TOO_MANY_OPEN_FILES = 4
ERROR_ACCESS_DENIED = 5
ERROR_NOT_ENOUGH_MEMORY = 8
ERROR_INVALID_PARAMETER = 87
ERROR_BUSY = 170  # the runtime folder's lock stayed taken (window creation waits 1 s at most)
ERROR_INVALID_WINDOW_HANDLE = 1400
ERROR_MESSAGE_SYNC_ONLY = 1159  # a data message posted: it can only be sent
ERROR_INVALID_THREAD_ID = 1444
ERROR_CANCELLED = 1223  # a signal stopped a send (a Python handler that raised nothing)
ERROR_TIMEOUT = 1460
ERROR_NOT_ENOUGH_QUOTA = 1816
ERROR_RUNTIME_UNAVAILABLE = 0x20000001  # the runtime folder or its sockets cannot be used
ERROR_DATA_TOO_LARGE = 0x20000002  # a data message of more than DATA_LIMIT bytes

# What in_send_message_flags says about the message the calling thread's procedure handles.
ISMEX_NOSEND = 0x0  # none sent by another thread or process
ISMEX_SEND = 0x1  # one sent and waited for
ISMEX_REPLIED = 0x8  # ... already answered with reply_message
