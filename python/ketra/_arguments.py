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


def u32(name, value):
    value = _integer(name, value)
    if not 0 <= value <= _U32_MAX:
        raise ValueError(f"{name} must be from 0 to 4294967295 (32 bits, unsigned), not {value}")
    return value


def i32(name, value):
    value = _integer(name, value)
    if not _I32_MIN <= value <= _I32_MAX:
        raise ValueError(f"{name} must be from -2147483648 to 2147483647 (32 bits, signed), not {value}")
    return value



def u64(name, value):
    value = _integer(name, value)
    if not 0 <= value <= _U64_MAX:
        raise ValueError(f"{name} must be from 0 to 18446744073709551615 (64 bits, unsigned), not {value}")
    return value


def i64(name, value):
    value = _integer(name, value)
    if not _I64_MIN <= value <= _I64_MAX:
        raise ValueError(
            f"{name} must be from -9223372036854775808 to 9223372036854775807 (64 bits, signed), not {value}")
    return value
