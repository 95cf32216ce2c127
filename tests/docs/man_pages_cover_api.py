"""Every function libketra exports has a manual page, and every page's SYNOPSIS declares its
functions exactly as <ketra/ketra.h> does, so that a function added or a signature changed
without its page fails here, naming it.

A function's page is docs/man/NAME.3: a page whose NAME section lists it, or a link page
(".so man3/OTHER.3") to one. Prototypes are compared after the roff is turned back into text
and whitespace is normalised.

Usage: man_pages_cover_api.py SOURCE_DIR    (with --self-test: shows each fault is found)
"""

import os
import re
import sys
import tempfile

_SYMBOL = re.compile(r"^\s*(ketra_\w+)\s*;")
_LINK = re.compile(r"^\.so\s+man3/(\S+)\.3\s*$")
_FUNCTION = re.compile(r"^(?!typedef\b)[\w\s\*]*?\b(ketra_\w+)\s*\(.*\)$")


def exported(symbol_file):
    """The names the version script exports, in its order."""
    with open(symbol_file, encoding="utf-8") as script:
        text = re.sub(r"/\*.*?\*/", "", script.read(), flags=re.S)
    return [m.group(1) for line in text.splitlines() if (m := _SYMBOL.match(line))]


def normalised(declaration):
    text = " ".join(declaration.split())
    text = re.sub(r"\s*([(),])\s*", r"\1 ", text)
    text = re.sub(r"\(\s+", "(", text).replace(" )", ")").replace(" ,", ",")
    text = re.sub(r"\*\s+", "*", text)
    return " ".join(text.split()).strip()


def declarations(text):
    """{name: normalised prototype} of the function declarations in C text."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = "\n".join(line for line in text.splitlines() if not line.lstrip().startswith("#"))
    found = {}
    for statement in re.split(r"[;{}]", text):
        statement = " ".join(statement.split())
        if (match := _FUNCTION.match(statement)) and "(*" not in statement:
            found[match.group(1)] = normalised(statement) + ";"
    return found


def _roff_arguments(rest):
    """A macro line's arguments: words, or quoted strings ("" is a quote inside one)."""
    arguments, i = [], 0
    while i < len(rest):
        if rest[i].isspace():
            i += 1
        elif rest[i] == '"':
            j, word = i + 1, ""
            while j < len(rest):
                if rest[j] == '"':
                    if rest[j + 1:j + 2] == '"':
                        word, j = word + '"', j + 2
                        continue
                    break
                word, j = word + rest[j], j + 1
            arguments.append(word)
            i = j + 1
        else:
            j = i
            while j < len(rest) and not rest[j].isspace():
                j += 1
            arguments.append(rest[i:j])
            i = j
    return arguments


def _plain(text):
    """Roff escapes turned back into the characters they print."""
    text = re.sub(r"\\f[BIRP]|\\f\(..|\\&", "", text)
    return text.replace(r"\-", "-").replace(r"\e", "\\")


def synopsis_text(page_text):
    """The SYNOPSIS section of a page as the C text it shows."""
    lines, inside = [], False
    for line in page_text.splitlines():
        if line.startswith(".SH"):
            inside = _roff_arguments(line[3:]) == ["SYNOPSIS"]
            continue
        if not inside or line.startswith('.\\"'):
            continue
        if line.startswith("."):
            macro, _, rest = line[1:].partition(" ")
            if macro in ("B", "I", "BI", "IB", "BR", "RB", "IR", "RI"):
                lines.append(_plain("".join(_roff_arguments(rest))))
            # .nf, .fi, .PP and the like print nothing
        else:
            lines.append(_plain(line))
    return "\n".join(lines)


def page_names(page_text):
    """The functions the NAME section lists."""
    match = re.search(r"^\.SH NAME\s*\n(.*?)\s\\-", page_text, flags=re.S | re.M)
    return [name.strip() for name in match.group(1).split(",")] if match else []


def problems(source_dir):
    man = os.path.join(source_dir, "docs", "man")
    with open(os.path.join(source_dir, "include", "ketra", "ketra.h"), encoding="utf-8") as header:
        declared = declarations(header.read())
    found = []

    def read(name):
        with open(os.path.join(man, name + ".3"), encoding="utf-8") as page:
            return page.read()

    for name in exported(os.path.join(source_dir, "src", "sdk", "libketra.sym")):
        if not os.path.exists(os.path.join(man, name + ".3")):
            found.append(f"{name} has no page docs/man/{name}.3 (neither its own nor a .so link)")
            continue
        page, text = name, read(name)
        if link := _LINK.match(text.strip()):
            page = link.group(1)
            if not os.path.exists(os.path.join(man, page + ".3")):
                found.append(f"{name}.3 links to {page}.3, which does not exist")
                continue
            text = read(page)
        if name not in page_names(text):
            found.append(f"{page}.3 does not list {name} in its NAME section")
        shown = declarations(synopsis_text(text))
        if name not in shown:
            found.append(f"{page}.3 has no prototype of {name} in its SYNOPSIS")
        elif name not in declared:
            found.append(f"{name} is exported but ketra.h declares no such function")
        elif shown[name] != declared[name]:
            found.append(f"{page}.3 shows {shown[name]!r}, but ketra.h declares {declared[name]!r}")
    # A page may not show a prototype that ketra.h no longer has, either.
    for entry in sorted(os.listdir(man)):
        if entry.endswith(".3"):
            for name, prototype in declarations(synopsis_text(read(entry[:-2]))).items():
                if name not in declared:
                    found.append(f"{entry} shows {name}, which ketra.h does not declare")
    return found


def _self_test():
    """Each kind of fault, planted in a scratch tree, is named."""
    header = "/* c */\n#include <stddef.h>\nint ketra_a(int x,\n    char *y);\nvoid ketra_b(void);\n"
    page = ('.TH A 3\n.SH NAME\nketra_a, ketra_b \\- a\n.SH SYNOPSIS\n.nf\n.B #include <ketra/ketra.h>\n'
            '.BI "int ketra_a(int " x ,\n.BI "             char *" y );\n.B "void ketra_b(void);"\n.fi\n'
            '.SH DESCRIPTION\nint ketra_c(void);\n')
    symbols = "K {\nglobal:\n  ketra_a;\n  ketra_b; /* x */\nlocal:\n  *;\n};\n"
    cases = [
        ("a tree that agrees", {}, []),
        ("a function without a page", {"symbols": symbols.replace("ketra_b;", "ketra_b;\n  ketra_d;")},
         ["ketra_d has no page"]),
        ("a changed signature", {"header": header.replace("char *y", "long *y")},
         ["ketra_a.3 shows 'int ketra_a(int x, char *y);', but ketra.h declares 'int ketra_a(int x, long *y);'"]),
        ("a link to nothing", {"link": ".so man3/ketra_z.3\n"}, ["ketra_b.3 links to ketra_z.3"]),
        ("a name missing from NAME", {"page": page.replace("ketra_a, ketra_b", "ketra_a")},
         ["ketra_a.3 does not list ketra_b"]),
        ("a prototype ketra.h lost", {"header": header.replace("void ketra_b(void);", "")},
         ["ketra_b is exported but ketra.h declares", "ketra_a.3 shows ketra_b"]),
    ]
    failures = []
    for what, change, expected in cases:
        files = {"header": header, "page": page, "link": ".so man3/ketra_a.3\n", "symbols": symbols, **change}
        with tempfile.TemporaryDirectory() as root:
            for folder in ("include/ketra", "docs/man", "src/sdk"):
                os.makedirs(os.path.join(root, folder))
            for key, path in (("header", "include/ketra/ketra.h"), ("page", "docs/man/ketra_a.3"),
                              ("link", "docs/man/ketra_b.3"), ("symbols", "src/sdk/libketra.sym")):
                with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                    out.write(files[key])
            found = problems(root)
        if len(found) != len(expected) or not all(f.startswith(e) for f, e in zip(found, expected)):
            failures.append(f"{what}: expected {expected}, found {found}")
    return failures


def main():
    if sys.argv[1:] == ["--self-test"]:
        failures = _self_test()
        print("\n".join(failures) or "every planted fault is named")
        return 1 if failures else 0
    found = problems(sys.argv[1])
    if found:
        print("the manual pages and <ketra/ketra.h> disagree:\n  " + "\n  ".join(found))
        return 1
    print("every exported function has a page whose SYNOPSIS matches ketra.h")
    return 0


if __name__ == "__main__":
    sys.exit(main())
