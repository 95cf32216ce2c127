// The exit codes of ketra-send, and the words for a failed call. Scripts branch on the codes;
// people read the words, which always name the window and, for a time-out, the time waited.
#pragma once

#include <cstdint>
#include <string>

namespace ketra::client {

enum ExitCode : int {
  kExitOk = 0,
  kExitBadArguments = 2,
  kExitNoWindow = 3,
  kExitQueueFull = 4,
  kExitTimeout = 5,
  kExitFailure = 6,
};

// `error`: a libketra error number (KETRA_ERROR_*).
int ExitCodeFor(std::uint32_t error);

// E.g. "no window has handle 123 in the runtime folder /run/user/1000/ketra", "window 123 did
// not answer within 500 ms".
std::string DescribeFailure(std::uint32_t error, std::uint32_t hwnd, std::uint32_t timeoutMs);

}  // namespace ketra::client
