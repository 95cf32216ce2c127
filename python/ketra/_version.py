"""The version of the C library the module runs with."""

from ._library import lib


def version():
    """The loaded libketra's version as (major, minor, patch), e.g. (2, 0, 0)."""
    number = lib.ketra_version()
    return number // 1000000, number // 1000 % 1000, number % 1000
