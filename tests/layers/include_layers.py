#!/usr/bin/env python3
"""Checks the include graph of src/: no cycle between modules, no include that goes up a layer.

A module is `x.h` with `x.cpp` of one folder. Every `#include "..."` that names a file of src/
(relative to src/, or to the including file's folder) is an edge from the including module to
the included one. The check fails, naming the files, on
  - a cycle of modules (apart from the allowances below, each with its reason), and
  - an include that goes up a layer: a folder may include only the folders LAYERS lets it use,
    and a sub-folder of src/runtime only its own and the sub-folders before it in RUNTIME_LAYERS.

This table is the one statement of the layers; ARCHITECTURE.md points here.

Usage: include_layers.py [source root]   (the root holds src/; default: this repository)
"""
import os
import re
import sys
from collections import defaultdict

# Which top-level folders of src/ each folder may include (besides itself).
LAYERS = {
    "sys": set(),
    "runtime": {"sys"},
    "sdk": {"runtime", "sys"},
    "classes": {"runtime", "sys"},
    "forms": {"classes", "runtime", "sys"},
    "app": {"forms", "classes", "runtime", "sys"},
    # The programs on libketra: its public headers (include/ketra, outside src/), what the two
    # share (cli), and for ketra-monitor's own loop the system layer's epoll and signals.
    "cli": set(),
    "client": {"cli"},
    "monitor": {"cli", "sys"},
    # The porting header's companion library, in C on libketra's public headers alone.
    "winmsg": set(),
}

# The runtime's inner layers, lowest first. A file of one may include its own sub-folder and those
# listed before it; the files directly in src/runtime (the public calls on top) may include all.
RUNTIME_LAYERS = [
    "base",       # value types, errors, the clock, per-thread state, small helpers
    "wire",       # the frames and their reader
    "monitor",    # the monitors of a window and the records they get
    "window",     # a window as its process sees it, and the registry of windows and queues
    "transport",  # the runtime folder, handles, sockets, the server of client connections
    "queue",      # a thread's queue, its event loop, delivery of sent messages, the SEND server
    "post",       # the post service: posts and watches arriving on `.post` sockets
    "thread",     # a thread's queue as it starts and ends; a window's tear-down
    "channel",    # one thread's connections to windows of other processes
]

# Cycles known and accepted, each as the set of modules (paths without extension under src/).
ALLOWED_CYCLES = [
    # The server window and its message thread refer to each other by design.
    {"app/SUnit1", "app/SUnit2"},
]

# Includes known to go up a layer, to be removed; each as (including folder, included folder).
ALLOWED_UPWARD = set()

# Single includes known to break the layers, to be removed; each as (file, included file). They
# are left out of the graph, so that they neither make a cycle nor hide another.
ALLOWED_INCLUDES = set()

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp", ".cc")


def module_of(rel):
    return os.path.splitext(rel)[0]


def folder_of(rel):
    return os.path.dirname(rel)


def read_edges(src):
    """(including file, included file) pairs, both relative to src/."""
    edges = []
    for dirpath, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, src)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for target in INCLUDE.findall(text):
                for base in (src, dirpath):
                    candidate = os.path.normpath(os.path.join(base, target))
                    if os.path.isfile(candidate) and candidate.startswith(src + os.sep):
                        edges.append((rel, os.path.relpath(candidate, src)))
                        break
    return edges


def strongly_connected(graph):
    """Tarjan's algorithm, iteratively; returns the components of more than one module."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = set()
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.add(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(component)
    return found


def layer_problem(source, target):
    """Why an include from folder `source` of `target` goes up a layer, or None."""
    src_parts, dst_parts = source.split("/"), target.split("/")
    top, dst_top = src_parts[0], dst_parts[0]
    if top not in LAYERS:
        return f"folder src/{top} is not in the layer table"
    if dst_top != top:
        if dst_top not in LAYERS[top]:
            return f"src/{top} may not use src/{dst_top}"
        return None
    if top != "runtime":
        return None
    if len(src_parts) == 1:
        return None  # the public calls on top use every inner layer
    if len(dst_parts) == 1:
        return f"src/runtime/{src_parts[1]} lies below the public calls in src/runtime"
    rank = {name: i for i, name in enumerate(RUNTIME_LAYERS)}
    for part in (src_parts[1], dst_parts[1]):
        if part not in rank:
            return f"src/runtime/{part} is not in the runtime's layer table"
    if rank[dst_parts[1]] > rank[src_parts[1]]:
        return f"src/runtime/{src_parts[1]} lies below src/runtime/{dst_parts[1]}"
    return None


def check(root):
    src = os.path.abspath(os.path.join(root, "src"))
    edges = read_edges(src)
    problems = []

    graph = defaultdict(set)
    why = defaultdict(list)  # (module, module) -> the includes that make the edge
    edges = [e for e in edges if e not in ALLOWED_INCLUDES]
    for source, target in edges:
        a, b = module_of(source), module_of(target)
        graph[a]
        graph[b]
        if a != b:
            graph[a].add(b)
            why[(a, b)].append(f"src/{source} includes src/{target}")
    for component in strongly_connected(graph):
        if component in ALLOWED_CYCLES:
            continue
        lines = [w for a in sorted(component) for b in sorted(graph[a] & component) for w in why[(a, b)]]
        problems.append("include cycle among " + ", ".join(sorted(component)) + ":\n    " + "\n    ".join(lines))

    for source, target in edges:
        src_folder, dst_folder = folder_of(source), folder_of(target)
        problem = layer_problem(src_folder, dst_folder)
        if problem and (src_folder, dst_folder) not in ALLOWED_UPWARD:
            problems.append(f"upward include: src/{source} includes src/{target} ({problem})")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} layering problem(s); the layers are in tests/layers/include_layers.py")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
