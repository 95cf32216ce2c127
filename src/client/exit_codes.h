// ketra-send's exit code and words for a failed call. Scripts branch on the codes (the table
// both programs share); people read the words, which always name the window and, for a time-out,
// the time waited.
#pragma once

#include <cstdint>
#include <string>

#include "cli/exit_codes.h"

namespace ketra::client {

using enum cli::ExitCode;

// `error`: a libketra error number (KETRA_ERROR_*).
int ExitCodeFor(std::uint32_t error);

// E.g. "no window has handle 123 in the runtime folder /run/user/1000/ketra", "window 123 did
// not answer within 500 ms".
std::string DescribeFailure(std::uint32_t error, std::uint32_t hwnd, std::uint32_t timeoutMs);

}  // namespace ketra::client
