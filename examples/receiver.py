#!/usr/bin/env python3
"""A window of your own: prints its handle, then every message it receives, and answers each
with the number of messages it has had so far. WM_CLOSE (ketra-send HANDLE --close) or Ctrl+C
ends it."""

import threading

import ketra


def main():
    closed = threading.Event()
    received = 0

    def on_message(hwnd, msg, wparam, lparam):  # runs on the window's own thread
        nonlocal received
        received += 1
        print(f"message 0x{msg:04X} wparam {wparam} lparam {lparam}", flush=True)
        if msg == ketra.WM_CLOSE:
            closed.set()
        return received  # a sender's result

    with ketra.Window(on_message) as window:
        print(f"handle {window.handle}", flush=True)
        try:
            closed.wait()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
