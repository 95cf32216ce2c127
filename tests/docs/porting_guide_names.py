"""Every platform name that <ketra/winmsg.h> provides is in the porting guide's tables, and every
name the tables list is provided, so that a name added to the header without a line in
docs/porting.md (or a line for a name since taken away) fails here, naming it.

A provided name is one the header or a file it includes from include/ketra/winmsg/ defines: a
macro, a typedef name, a struct tag, or a static inline function. Names of the library's own
(ketra_*, KETRA_*), names ending in "_" (the header's private helpers) and the include guards are
not the platform's. The guide names each in backticks in a table row ("| `Name` ...").

Usage: porting_guide_names.py SOURCE_DIR    (with --self-test: shows each fault is found)
"""

import os
import re
import sys
import tempfile

_DEFINE = re.compile(r"^\s*#\s*define\s+(\w+)")
_INLINE = re.compile(r"\bstatic\s+inline\s+[\w\s\*]*?\b(\w+)\s*\(")
_TABLE_NAME = re.compile(r"`([A-Za-z_]\w*)`")


def header_files(source):
    folder = os.path.join(source, "include", "ketra")
    files = [os.path.join(folder, "winmsg.h")]
    sub = os.path.join(folder, "winmsg")
    files += sorted(os.path.join(sub, name) for name in os.listdir(sub) if name.endswith(".h"))
    return files


def typedefs(text):
    """The bodies of the typedefs in C text, from "typedef" to the ";" outside any braces."""
    bodies = []
    for start in (m.end() for m in re.finditer(r"\btypedef\b", text)):
        depth, i = 0, start
        while i < len(text) and not (text[i] == ";" and depth == 0):
            depth += {"{": 1, "}": -1}.get(text[i], 0)
            i += 1
        bodies.append(text[start:i])
    return bodies


def _platform(name):
    return not (name.startswith(("ketra_", "KETRA_")) or name.endswith("_"))


def provided(files):
    """The platform's names the header files define."""
    names = set()
    for path in files:
        with open(path, encoding="utf-8") as f:
            text = re.sub(r"/\*.*?\*/", " ", f.read(), flags=re.S)
        for line in text.splitlines():
            if (m := _DEFINE.match(line)):
                names.add(m.group(1))
        for body in typedefs(text):
            if (pointer := re.search(r"\(\s*\w*\s*\*\s*(\w+)\s*\)", body)):
                names.add(pointer.group(1))  # a function pointer type
                continue
            body = re.sub(r"\{.*\}", " ", body, flags=re.S)
            if (tag := re.match(r"\s*(?:struct|union)\s+(\w+)", body)):
                names.add(tag.group(1))
            last_words = [part.strip().split()[-1].lstrip("*") for part in body.split(",") if part.strip()]
            names.update(w for w in last_words if re.fullmatch(r"\w+", w))
        names.update(m.group(1) for m in _INLINE.finditer(text))
    return {n for n in names if _platform(n) and not re.fullmatch(r"KETRA_\w+_H", n)}


def listed(guide):
    """The names in backticks in the first cell of the rows of the guide's tables of names: those
    under the heading "## Every name", up to the next heading of that level."""
    names = set()
    inside = False
    with open(guide, encoding="utf-8") as f:
        for line in f:
            if line.startswith("## "):
                inside = line.startswith("## Every name")
            elif inside and line.startswith("| `"):
                first_cell = line.split("|")[1]
                names.update(_TABLE_NAME.findall(first_cell))
    return names


def check(source):
    have = provided(header_files(source))
    guide = listed(os.path.join(source, "docs", "porting.md"))
    missing = sorted(have - guide)
    extra = sorted(n for n in guide - have)
    problems = [f"docs/porting.md does not list {n}, which <ketra/winmsg.h> provides" for n in missing]
    problems += [f"docs/porting.md lists {n}, which <ketra/winmsg.h> does not provide" for n in extra]
    return problems


def self_test():
    """A scratch tree with one unlisted name and one listed name that is gone."""
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "include", "ketra", "winmsg"))
        os.makedirs(os.path.join(root, "docs"))
        with open(os.path.join(root, "include", "ketra", "winmsg.h"), "w", encoding="utf-8") as f:
            f.write("#define KETRA_WINMSG_H\n#define WM_ONE 1\ntypedef struct tagTHING { int a; } THING, *PTHING;\n"
                    "typedef void (CALLBACK *SOMEPROC)(int);\nstatic inline int Listed(void) { return 0; }\n"
                    "static inline int Unlisted(int a) { return a; }\nstatic inline int private_(void);\n")
        with open(os.path.join(root, "docs", "porting.md"), "w", encoding="utf-8") as f:
            f.write("| `Elsewhere` | |\n## Every name\n\n| name | difference |\n|---|---|\n| `WM_ONE` | |\n| `tagTHING`, `THING`, `PTHING` | |\n"
                    "| `SOMEPROC` | |\n| `Listed` | |\n| `Gone` | |\n")
        problems = check(root)
    expected = ["docs/porting.md does not list Unlisted, which <ketra/winmsg.h> provides",
                "docs/porting.md lists Gone, which <ketra/winmsg.h> does not provide"]
    if problems != expected:
        print("the check did not find the planted faults:", problems)
        return 1
    print("the check finds an unlisted name and a listed name that is gone")
    return 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    problems = check(argv[1])
    for p in problems:
        print(p)
    if not problems:
        print("docs/porting.md lists every name of <ketra/winmsg.h>")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
