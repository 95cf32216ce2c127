#!/usr/bin/env python3
"""Talks to a window by its handle, e.g. the one `ketra-server --headless` prints: lists the live
windows, sends COUNT messages to channel 1 and posts one to channel 2.

Usage: client.py HANDLE [COUNT]"""

import sys

import ketra

# The message ketra-server counts, on the channel given as WParam (1 or 2): a number of the
# server's own, above WM_USER, so the module does not define it.
COUNTED_MSG = 0x0800


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    handle = int(sys.argv[1], 0)
    count = int(sys.argv[2]) if len(sys.argv) == 3 else 1
    for window in ketra.list_windows():
        print(f"window {window.handle}: process {window.pid}, {window.program}")
    try:
        for _ in range(count):  # a send waits for the window's answer (here at most 5 s)
            ketra.send_message(handle, COUNTED_MSG, 1, timeout_ms=5000)
        ketra.post_message(handle, COUNTED_MSG, 2)  # a post only queues it
    except ketra.Error as error:  # e.g. 1400: no window has this handle
        sys.exit(f"client.py: {error}")
    print(f"sent {count} to channel 1, posted 1 to channel 2")


if __name__ == "__main__":
    main()
