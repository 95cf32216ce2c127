"""The module's ctypes structures are the C header's structs: for every struct that <ketra/ketra.h>
declares and the module mirrors, the same fields in the same order with the same C types, and the
same size and offsets as a C compiler lays them out. The header is read as text and the layout
taken from a program compiled against it, so a struct changed on one side only fails here."""

import ctypes
import os
import re
import shutil
import subprocess

import pytest

from ketra import _data, _library
from test_constants import header_numbers

INCLUDE = os.path.join(os.path.dirname(__file__), "..", "..", "include")

# The header's structs and the module's mirror of each.
MIRRORS = {
    "ketra_message": _library.Message,
    "ketra_broadcast_result": _library.BroadcastResult,
    "ketra_window_info": _library.WindowInfo,
    "ketra_copydata": _data._CopyData,
}

# The header's structs that the module has no call for, and why.
NOT_IN_MODULE = {
    "ketra_monitor_record": "the module has no watching calls (ketra_monitor_*)",
}

# The ctypes type of each C type the header's structs use.
C_TYPES = {
    "uint32_t": ctypes.c_uint32,
    "int32_t": ctypes.c_int32,
    "uint64_t": ctypes.c_uint64,
    "int64_t": ctypes.c_int64,
    "int": ctypes.c_int,
    "char": ctypes.c_char,
    "void *": ctypes.c_void_p,
}

_STRUCT = re.compile(r"typedef\s+struct\s+(\w+)\s*\{(.*?)\}\s*(\w+)\s*;", re.S)
# A field: its type (a const pointer kept as `void *`), its name, and an array length that may be
# written with the header's numbers (`KETRA_WINDOW_NAME_MAX + 1`).
_FIELD = re.compile(r"^\s*(?:const\s+)?(\w+)\s*(\*?)\s*(\w+)\s*(?:\[\s*([^\]]+?)\s*\])?\s*$")
_LENGTH = re.compile(r"^(?:KETRA_(\w+)|(\d+))(?:\s*\+\s*(\d+))?$")


def array_length(written, numbers):
    """The length of an array field, written as N, KETRA_NAME or KETRA_NAME + N."""
    length = _LENGTH.match(written)
    if length is None or (length.group(1) and length.group(1) not in numbers):
        raise AssertionError(f"cannot read the array length {written!r}")
    base = numbers[length.group(1)] if length.group(1) else int(length.group(2))
    return base + int(length.group(3) or 0)


def header_structs(text, numbers=None):
    """{struct name: [(field, C type, array length or None), ...]} of the header's text."""
    numbers = numbers or {}
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    structs = {}
    for match in _STRUCT.finditer(text):
        fields = []
        for declaration in match.group(2).split(";"):
            if not declaration.strip():
                continue
            field = _FIELD.match(declaration)
            if field is None:
                raise AssertionError(f"{match.group(1)}: cannot read the field {declaration.strip()!r}")
            c_type = "void *" if field.group(2) else field.group(1)
            length = array_length(field.group(4), numbers) if field.group(4) else None
            fields.append((field.group(3), c_type, length))
        structs[match.group(1)] = fields
    return structs


def c_layouts(structs, include=INCLUDE):
    """{struct name: (sizeof, {field: offsetof})} as the C compiler lays out the header's structs."""
    compiler = os.environ.get("KETRA_TEST_CC") or shutil.which("cc")
    if not compiler:
        pytest.skip("no C compiler to lay out the header's structs")
    lines = ["#include <stddef.h>", "#include <stdio.h>", "#include <ketra/ketra.h>", "int main(void) {"]
    for name, fields in structs.items():
        lines.append(f'  printf("{name} sizeof %zu\\n", sizeof({name}));')
        lines += [f'  printf("{name} {field} %zu\\n", offsetof({name}, {field}));' for field, _, _ in fields]
    lines += ["  return 0;", "}"]
    build = os.environ.get("TMPDIR", "/tmp")
    source = os.path.join(build, f"ketra-layouts-{os.getpid()}.c")
    program = source[:-2]
    with open(source, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    try:
        subprocess.run([compiler, "-std=c99", "-I", include, source, "-o", program], check=True,
                       capture_output=True, text=True)
        printed = subprocess.run([program], check=True, capture_output=True, text=True).stdout
    finally:
        for path in (source, program):
            if os.path.exists(path):
                os.remove(path)
    layouts = {name: [None, {}] for name in structs}
    for line in printed.splitlines():
        name, what, value = line.split()
        if what == "sizeof":
            layouts[name][0] = int(value)
        else:
            layouts[name][1][what] = int(value)
    return {name: tuple(layout) for name, layout in layouts.items()}


def ctypes_type(c_type, length):
    base = C_TYPES[c_type]
    return base * length if length else base


def mismatches(name, fields, layout, structure):
    """Every difference between the header's struct `name` and the ctypes `structure`, in words."""
    where = f"{structure.__module__}.{structure.__name__}"
    theirs = [(f[0], f[1]) for f in structure._fields_]
    problems = []
    ours = [field for field, _, _ in fields]
    if [field for field, _ in theirs] != ours:
        problems.append(f"{where} has the fields {[f for f, _ in theirs]}, but {name} has {ours}")
    for (field, c_type, length), (their_field, their_type) in zip(fields, theirs):
        if field != their_field:
            continue
        expected = ctypes_type(c_type, length)
        if (ctypes.sizeof(their_type), getattr(their_type, "_type_", their_type),
                getattr(their_type, "_length_", None)) != (ctypes.sizeof(expected),
                                                           getattr(expected, "_type_", expected), length):
            shown = f"{c_type}[{length}]" if length else c_type
            problems.append(f"{where}.{field} is {their_type.__name__}, but {name}.{field} is {shown}")
    size, offsets = layout
    if ctypes.sizeof(structure) != size:
        problems.append(f"sizeof {where} is {ctypes.sizeof(structure)}, but sizeof({name}) is {size}")
    for field, offset in offsets.items():
        if hasattr(structure, field) and getattr(structure, field).offset != offset:
            problems.append(f"{where}.{field} is at {getattr(structure, field).offset}, "
                            f"but {name}.{field} at {offset}")
    return problems


def read_header():
    with open(os.path.join(INCLUDE, "ketra", "ketra.h"), encoding="utf-8") as header:
        return header_structs(header.read(), header_numbers("ketra/ketra.h", include=INCLUDE)[0])


def test_every_struct_of_the_header_is_mirrored_field_for_field():
    structs = read_header()
    unaccounted = set(structs) - set(MIRRORS) - set(NOT_IN_MODULE)
    assert not unaccounted, f"structs of <ketra/ketra.h> the module neither mirrors nor lists: {unaccounted}"
    gone = (set(MIRRORS) | set(NOT_IN_MODULE)) - set(structs)
    assert not gone, f"listed here, but <ketra/ketra.h> has no such struct: {gone}"
    layouts = c_layouts({name: structs[name] for name in MIRRORS})
    problems = []
    for name, structure in MIRRORS.items():
        problems += mismatches(name, structs[name], layouts[name], structure)
    assert not problems, "the module and <ketra/ketra.h> disagree:\n  " + "\n  ".join(problems)


def test_each_kind_of_difference_is_named():
    fields = header_structs("""
        typedef struct thing {
          uint32_t size;   /* set by the caller */
          uint32_t hwnd;
          int64_t result;
          char program[KETRA_NAME_MAX + 1];
        } thing;""", {"NAME_MAX": 15})["thing"]
    layout = (32, {"size": 0, "hwnd": 4, "result": 8, "program": 16})

    def structure(*declared, pack=None):
        attributes = {"_fields_": list(declared)}
        if pack:
            attributes["_pack_"] = pack
        return type("Thing", (ctypes.Structure,), attributes)

    right = [("size", ctypes.c_uint32), ("hwnd", ctypes.c_uint32), ("result", ctypes.c_int64),
             ("program", ctypes.c_char * 16)]
    assert mismatches("thing", fields, layout, structure(*right)) == []
    cases = [
        ("two fields swapped", structure(right[1], right[0], *right[2:]),
         "has the fields ['hwnd', 'size', 'result', 'program'], but thing has"),
        ("a field missing", structure(*right[1:]), "has the fields ['hwnd', 'result', 'program'], but thing has"),
        ("a type that differs", structure(right[0], right[1], ("result", ctypes.c_int32), right[3]),
         "Thing.result is c_int, but thing.result is int64_t"),
        ("an array too short", structure(*right[:3], ("program", ctypes.c_char * 15)),
         "Thing.program is c_char_Array_15, but thing.program is char[16]"),
        ("a signedness that differs", structure(right[0], ("hwnd", ctypes.c_int32), *right[2:]),
         "Thing.hwnd is c_int, but thing.hwnd is uint32_t"),
    ]
    for what, wrong, expected in cases:
        found = mismatches("thing", fields, layout, wrong)
        assert any(expected in problem for problem in found), f"{what}: {found}"

    # The same fields packed otherwise than C packs them: offsets and size differ.
    padded = header_structs("typedef struct padded { uint32_t size; int64_t result; } padded;")["padded"]
    packed = structure(("size", ctypes.c_uint32), ("result", ctypes.c_int64), pack=4)
    found = mismatches("padded", padded, (16, {"size": 0, "result": 8}), packed)
    assert len(found) == 2, found
    assert found[0].endswith("Thing is 12, but sizeof(padded) is 16"), found
    assert found[1].endswith("Thing.result is at 4, but padded.result at 8"), found

