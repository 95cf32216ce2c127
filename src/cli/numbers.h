// Numbers as people type them on a command line: decimal, or hexadecimal with a 0x prefix,
// optionally negative. Each parser names the accepted range in `problem` when it refuses, so
// that the caller can put the words in front of the user unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ketra::cli {

// Any value a 32-bit message parameter can hold, read as signed or unsigned:
// -2147483648 ... 4294967295. "-1" gives 0xFFFFFFFF.
std::optional<std::uint32_t> ParseWord(std::string_view text, std::string* problem);

// Any value a 64-bit message parameter (WPARAM u64, LPARAM i64) can hold, read as signed or
// unsigned: -9223372036854775808 ... 18446744073709551615. "-1" gives 0xFFFFFFFFFFFFFFFF.
std::optional<std::uint64_t> ParseParameter(std::string_view text, std::string* problem);

// An unsigned value from `min` to `max` (no minus sign).
std::optional<std::uint64_t> ParseUnsigned(std::string_view text, std::uint64_t min,
                                           std::uint64_t max, std::string* problem);

}  // namespace ketra::cli
