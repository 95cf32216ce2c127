"""The module's numbers are the C header's: every KETRA_* number that <ketra/ketra.h> defines
(with the headers it includes) has its twin in the module, under the name without KETRA_, with
the same value, and the module defines no number the header lacks. The header is read as text,
so a number changed on one side only fails here, naming it."""

import os
import re

import ketra
from ketra import _constants, _window

INCLUDE = os.path.join(os.path.dirname(__file__), "..", "..", "include")

# Numbers of the header that the module has no call for, and why.
NOT_IN_MODULE = {
    "OK": "a call that fails raises ketra.Error; one that succeeds returns its result",
    "SMTO_NORMAL": "send_message takes no flags",
    "SMTO_BLOCK": "send_message takes no flags",
    "SMTO_ABORTIFHUNG": "send_message takes no flags",
    "SMTO_NOTIMEOUTIFNOTHUNG": "send_message takes no flags",
    "SMTO_ERRORONEXIT": "send_message takes no flags",
    "PM_NOREMOVE": "the module has no peek: a Window runs its own loop",
    "PM_REMOVE": "the module has no peek: a Window runs its own loop",
    "HWND_THREAD_MESSAGES": "the module has no peek: a Window runs its own loop",
    "MONITOR_TIMEOUT_MS": "the module has no watching calls (ketra_monitor_*)",
    "CONNECT_TIMEOUT_MS": "the module has no connections (ketra_connection_*); its sends are bound by timeout_ms",
    "MONITOR_LIMIT": "the module has no watching calls (ketra_monitor_*)",
    "HOW_NONE": "the module has no watching calls (ketra_monitor_*)",
    "HOW_SENT": "the module has no watching calls (ketra_monitor_*)",
    "HOW_POSTED": "the module has no watching calls (ketra_monitor_*)",
    "HOW_BROADCAST": "the module has no watching calls (ketra_monitor_*)",
    "HOW_LOCAL": "the module has no watching calls (ketra_monitor_*)",
    "QS_POSTMESSAGE": "the module has no queue status: a Window runs its own loop",
    "QS_TIMER": "the module has no queue status: a Window runs its own loop",
    "QS_SENDMESSAGE": "the module has no queue status: a Window runs its own loop",
    "QS_ALLPOSTMESSAGE": "the module has no queue status: a Window runs its own loop",
    "ERROR_INSUFFICIENT_BUFFER": "set by the porting header <ketra/winmsg.h> only, never by a call the module makes",
    "ERROR_MOD_NOT_FOUND": "set by the porting header <ketra/winmsg.h> only, never by a call the module makes",
    "ERROR_MR_MID_NOT_FOUND": "set by the porting header <ketra/winmsg.h> only, never by a call the module makes",
    "ERROR_RESOURCE_LANG_NOT_FOUND": "set by the porting header <ketra/winmsg.h> only, never by a call the module makes",
    "ERROR_INVALID_FLAGS": "set by the porting header <ketra/winmsg.h> only, never by a call the module makes",
    "ERROR_CANNOT_FIND_WND_CLASS": "set by the porting header <ketra/winmsg.h> only, never by a call the module makes",
    "ERROR_CLASS_ALREADY_EXISTS": "set by the porting header <ketra/winmsg.h> only, never by a call the module makes",
    "ERROR_CLASS_DOES_NOT_EXIST": "set by the porting header <ketra/winmsg.h> only, never by a call the module makes",
    "ERROR_CLASS_HAS_WINDOWS": "set by the porting header <ketra/winmsg.h> only, never by a call the module makes",
    "ERROR_INVALID_INDEX": "set by the porting header <ketra/winmsg.h> only, never by a call the module makes",
    "ERROR_NO_UNICODE_TRANSLATION": "set by the porting header <ketra/winmsg.h> only, never by a call the module makes",
    "VERSION_MAJOR": "ketra.version() gives the loaded library's, which is the one that counts",
    "VERSION_MINOR": "ketra.version() gives the loaded library's, which is the one that counts",
    "VERSION_PATCH": "ketra.version() gives the loaded library's, which is the one that counts",
}

# Numbers of the header that the module uses but does not offer: name -> (module, attribute).
PRIVATE = {"WINDOW_MESSAGE_ONLY": (_window, "_MESSAGE_ONLY")}

_DEFINE = re.compile(r"^\s*#\s*define\s+KETRA_(\w+)(.*)$")
_INCLUDE = re.compile(r'^\s*#\s*include\s+[<"](ketra/[\w.]+)[>"]')
_NUMBER = re.compile(r"^(0[xX][0-9a-fA-F]+|[0-9]+)[uUlL]*$")
_STRING = re.compile(r'^"([^"\\]*)"$')  # a string without escapes, e.g. a class name
_INITIALISER = re.compile(r"^\{.*\}$")  # KETRA_<STRUCT>_INIT: a struct's initial value, for C only


def header_numbers(name, include=INCLUDE):
    """({NAME: value} of the header's KETRA_NAME numbers, following its includes of ketra/
    headers; the definitions that are not plain numbers, in words)."""
    found, problems = {}, []

    def read(name):
        with open(os.path.join(include, name), encoding="utf-8") as header:
            for line in header:
                if included := _INCLUDE.match(line):
                    read(included.group(1))
                elif define := _DEFINE.match(line):
                    value = define.group(2).split("/*")[0].strip()
                    if not value:  # an include guard
                        continue
                    if number := _NUMBER.match(value):
                        found[define.group(1)] = int(number.group(1), 0)
                    elif string := _STRING.match(value):
                        found[define.group(1)] = string.group(1)
                    elif _INITIALISER.match(value) and define.group(1).endswith("_INIT"):
                        continue
                    else:
                        problems.append(f"KETRA_{define.group(1)} is not a plain number: {value!r}")

    read(name)
    return found, problems


def module_numbers():
    """{NAME: (where the module keeps it, value)}, NAME as the header has it after KETRA_."""
    numbers = {name: (f"ketra.{name}", value) for name, value in vars(_constants).items() if name.isupper()}
    for name, (module, attribute) in PRIVATE.items():
        numbers[name] = (f"{module.__name__}.{attribute}", getattr(module, attribute))
    return numbers


def shown(value):
    return repr(value) if isinstance(value, str) else f"{value} ({value:#x})"


def mismatches(header, module):
    """Every difference between the header's numbers and the module's, in words."""
    problems = []
    for name, value in sorted(header.items()):
        if name in NOT_IN_MODULE:
            if name in module:
                problems.append(f"{module[name][0]} is in the module, yet listed as not in it ({NOT_IN_MODULE[name]})")
        elif name not in module:
            problems.append(f"KETRA_{name} = {shown(value)} has no ketra.{name} in the module")
        elif (theirs := module[name])[1] != value:
            problems.append(f"{theirs[0]} = {shown(theirs[1])}, but the header's KETRA_{name} = {shown(value)}")
    for name, (where, value) in sorted(module.items()):
        if name not in header:
            problems.append(f"{where} = {shown(value)} has no KETRA_{name} in the header")
    problems += [f"{name} is listed as not in the module, but the header has no KETRA_{name} either"
                 for name in sorted(NOT_IN_MODULE) if name not in header]
    return problems


def test_every_number_of_the_header_is_the_modules():
    header, unreadable = header_numbers("ketra/ketra.h")
    problems = unreadable + mismatches(header, module_numbers())
    assert not problems, "the module and <ketra/ketra.h> disagree:\n  " + "\n  ".join(problems)


def test_each_kind_of_difference_is_named():
    header = {"WM_QUIT": 0x12, "ERROR_TIMEOUT": 1460, **dict.fromkeys(NOT_IN_MODULE, 0)}
    module = {"WM_QUIT": ("ketra.WM_QUIT", 0x12), "ERROR_TIMEOUT": ("ketra.ERROR_TIMEOUT", 1460)}
    assert mismatches(header, module) == []
    cases = [
        ("a value that differs", header, dict(module, ERROR_TIMEOUT=("ketra.ERROR_TIMEOUT", 1461)),
         "ketra.ERROR_TIMEOUT = 1461 (0x5b5), but the header's KETRA_ERROR_TIMEOUT = 1460 (0x5b4)"),
        ("a number only the header has", dict(header, WM_USER=0x400), module,
         "KETRA_WM_USER = 1024 (0x400) has no ketra.WM_USER in the module"),
        ("a number only the module has", header, dict(module, WM_CLIENT_MSG=("ketra.WM_CLIENT_MSG", 0x800)),
         "ketra.WM_CLIENT_MSG = 2048 (0x800) has no KETRA_WM_CLIENT_MSG in the header"),
        ("a number the module should not have", header, dict(module, PM_REMOVE=("ketra.PM_REMOVE", 1)),
         "ketra.PM_REMOVE is in the module, yet listed as not in it"),
        ("a left-out number the header no longer has", {k: v for k, v in header.items() if k != "OK"}, module,
         "OK is listed as not in the module, but the header has no KETRA_OK either"),
    ]
    for what, header_side, module_side, expected in cases:
        found = mismatches(header_side, module_side)
        assert len(found) == 1 and found[0].startswith(expected), f"{what}: {found}"


def test_includes_are_followed_and_a_definition_that_is_not_a_plain_number_is_named(tmp_path):
    (tmp_path / "ketra").mkdir()
    (tmp_path / "ketra" / "a.h").write_text(
        "#define KETRA_A_H\n#include <ketra/b.h>\n#define KETRA_WM_ONE 0x1u /* one */\n"
        '#define KETRA_CLASS "Worker"\n#define KETRA_THING_INIT { sizeof(thing), 0 }\n#define KETRA_ODD { 1 }\n')
    (tmp_path / "ketra" / "b.h").write_text("#define KETRA_TWO (KETRA_ONE + 1)\n#define KETRA_THREE 3\n")
    assert header_numbers("ketra/a.h", include=str(tmp_path)) == (
        {"WM_ONE": 1, "THREE": 3, "CLASS": "Worker"},
        ["KETRA_TWO is not a plain number: '(KETRA_ONE + 1)'", "KETRA_ODD is not a plain number: '{ 1 }'"])


def test_version_is_the_loaded_librarys_which_is_the_headers():
    header, _ = header_numbers("ketra/ketra.h")
    assert ketra.version() == (header["VERSION_MAJOR"], header["VERSION_MINOR"], header["VERSION_PATCH"])
