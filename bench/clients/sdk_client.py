"""A benchmark client written as a user of the Python module would write it: round trips of
ketra.send_message to one window, reported as one "rep COUNT START_NS END_NS P50_NS P99_NS MAX_NS"
line (see client_lines.h), after untimed warm-up trips.

    python3 sdk_client.py HWND COUNT WARMUP
"""
import sys
import time

import ketra


def main():
    hwnd, count, warmup = (int(a) for a in sys.argv[1:4])
    msg = 0x0800  # as the runtime send figure: the runtime window answers it at once
    for _ in range(warmup):
        ketra.send_message(hwnd, msg)
    clock = time.CLOCK_MONOTONIC
    latencies = []
    start = before = time.clock_gettime_ns(clock)
    for _ in range(count):
        ketra.send_message(hwnd, msg)
        after = time.clock_gettime_ns(clock)
        latencies.append(after - before)
        before = after
    latencies.sort()
    print(f"rep {count} {start} {before} {latencies[count // 2]} "
          f"{latencies[count * 99 // 100]} {latencies[-1]}", flush=True)


if __name__ == "__main__":
    main()
