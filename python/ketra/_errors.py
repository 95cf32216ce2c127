"""The one exception the module raises for a failure the C library reports."""

from ._library import lib


def strerror(code):
    """The C library's words for an error number."""
    text = lib.ketra_strerror(code)
    return text.decode("utf-8", "replace") if text else f"error {code}"


class Error(Exception):
    """A call into libketra failed: .code is its error number (1400 no such window, 1460 timed
    out, ...), .message the library's words for it."""

    def __init__(self, code, context=""):
        self.code = code
        self.message = strerror(code)
        text = f"{context}: {self.message}" if context else self.message
        super().__init__(f"{text} (error {code})")


def check(code, context=""):
    """Raises Error for a non-zero result of a C function."""
    if code != 0:
        raise Error(code, context)
