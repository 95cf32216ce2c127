// A window's handle as both programs read it from a command line: 1 to 4294967294. 65535 is the
// broadcast handle and 4294967295 the filter for a thread's own messages; neither is ever a
// window, so both are refused with words that say what they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ketra::cli {

inline constexpr std::uint32_t kLastWindowHandle = 0xFFFFFFFEu;

// The handle in `text` (decimal, or hexadecimal with 0x). On a refusal, `problem` gets words that
// start with "HANDLE: "; for the broadcast handle they point to `everyWindowOption`, the
// program's own way to reach every window (--broadcast, --all).
std::optional<std::uint32_t> ParseWindowHandle(std::string_view text, std::string_view everyWindowOption,
                                               std::string* problem);

}  // namespace ketra::cli
