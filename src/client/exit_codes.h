// The exit codes of ketra-send, and the words for a failed call. Scripts branch on the codes;
// people read the words, which always name the window and, for a time-out, the time waited.
#pragma once

#include <string>

#include "runtime/errors.h"
#include "runtime/types.h"

namespace ketra::client {

enum ExitCode : int {
  kExitOk = 0,
  kExitBadArguments = 2,
  kExitNoWindow = 3,
  kExitQueueFull = 4,
  kExitTimeout = 5,
  kExitFailure = 6,
};

int ExitCodeFor(rt::DWORD error);

// E.g. "no window has handle 123", "window 123 did not answer within 500 ms".
std::string DescribeFailure(rt::DWORD error, rt::HWND hwnd, rt::UINT timeoutMs);

}  // namespace ketra::client
