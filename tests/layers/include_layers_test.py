#!/usr/bin/env python3
"""Plants each kind of fault in a scratch tree and checks that include_layers.py names it."""
import os
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import include_layers  # noqa: E402


def tree(files):
    root = tempfile.mkdtemp(prefix="include-layers-")
    for path, includes in files.items():
        full = os.path.join(root, "src", path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write("".join(f'#include "{i}"\n' for i in includes))
    return root


# A clean tree: the runtime's layers used downwards, an allowed cycle, a header with its source.
CLEAN = {
    "sys/result.h": [],
    "runtime/base/types.h": [],
    "runtime/wire/frame.h": ["runtime/base/types.h"],
    "runtime/queue/thread_queue.h": ["runtime/wire/frame.h", "sys/result.h"],
    "runtime/queue/thread_queue.cpp": ["runtime/queue/thread_queue.h"],
    "runtime/window_messages.cpp": ["runtime/queue/thread_queue.h", "runtime/channel/channel.h"],
    "runtime/channel/channel.h": ["runtime/queue/thread_queue.h"],
    "app/SUnit1.cpp": ["app/SUnit2.h"],
    "app/SUnit2.cpp": ["app/SUnit1.h"],
    "app/SUnit1.h": [],
    "app/SUnit2.h": ["forms/form.h"],
    "forms/form.h": ["classes/object.h"],
    "classes/object.h": ["runtime/base/types.h"],
}

# Each planted fault, and words the report must contain.
CASES = [
    ("a cycle through two sources",
     {"runtime/queue/sent.h": [], "runtime/queue/sent.cpp": ["runtime/queue/thread_queue.h"],
      "runtime/queue/thread_queue.cpp": ["runtime/queue/thread_queue.h", "runtime/queue/sent.h"],
      "runtime/queue/thread_queue.h": ["runtime/wire/frame.h", "runtime/queue/sent.h"]},
     None),
    ("a cycle of three headers",
     {"forms/a.h": ["forms/b.h"], "forms/b.h": ["forms/c.h"], "forms/c.h": ["forms/a.h"]},
     ["include cycle among forms/a, forms/b, forms/c", "src/forms/c.h includes src/forms/a.h"]),
    ("a lower top-level folder including a higher one",
     {"runtime/base/types.h": ["sdk/connection.h"], "sdk/connection.h": []},
     ["upward include: src/runtime/base/types.h includes src/sdk/connection.h"]),
    ("a runtime inner layer including a later one",
     {"runtime/wire/frame.h": ["runtime/base/types.h", "runtime/queue/thread_queue.h"]},
     ["upward include: src/runtime/wire/frame.h includes src/runtime/queue/thread_queue.h",
      "src/runtime/wire lies below src/runtime/queue"]),
    ("the public calls included from an inner layer",
     {"runtime/queue/thread_queue.cpp": ["runtime/queue/thread_queue.h", "runtime/window_messages.h"],
      "runtime/window_messages.h": []},
     ["upward include: src/runtime/queue/thread_queue.cpp includes src/runtime/window_messages.h"]),
    ("a folder missing from the table",
     {"runtime/misc/helper.h": ["runtime/base/types.h"]},
     ["src/runtime/misc is not in the runtime's layer table"]),
]


def main():
    failures = []
    clean = include_layers.check(tree(CLEAN))
    if clean:
        failures.append("the clean tree was reported: " + "; ".join(clean))
    for name, planted, expected in CASES:
        problems = include_layers.check(tree({**CLEAN, **planted}))
        report = "\n".join(problems)
        if not problems:
            failures.append(f"{name}: not reported")
        for words in expected or []:
            if words not in report:
                failures.append(f"{name}: the report lacks {words!r}:\n{report}")
        if expected is None and "include cycle" not in report:
            failures.append(f"{name}: no cycle reported:\n{report}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
