"""Checks Python values before they reach C, where ctypes would silently wrap them to 32 or 64 bits."""

import operator

_U32_MAX = 0xFFFFFFFF
_I32_MIN, _I32_MAX = -0x80000000, 0x7FFFFFFF
_U64_MAX = 0xFFFFFFFFFFFFFFFF
_I64_MIN, _I64_MAX = -0x8000000000000000, 0x7FFFFFFFFFFFFFFF


def _integer(name, value):
    if isinstance(value, bool):  # True would pass as 1 without a word
        raise TypeError(f"{name} must be an integer, not a bool")
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}") from None


def _in_range(name, value, low, high, width):
    value = _integer(name, value)
    if not low <= value <= high:
        raise ValueError(f"{name} must be from {low} to {high} ({width}), not {value}")
    return value


def u32(name, value):
    return _in_range(name, value, 0, _U32_MAX, "32 bits, unsigned")


def i32(name, value):
    return _in_range(name, value, _I32_MIN, _I32_MAX, "32 bits, signed")


def u64(name, value):
    return _in_range(name, value, 0, _U64_MAX, "64 bits, unsigned")


def i64(name, value):
    return _in_range(name, value, _I64_MIN, _I64_MAX, "64 bits, signed")
