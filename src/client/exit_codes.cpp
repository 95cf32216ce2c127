/*
 * Turns a libketra error number into the exit code for scripts and the sentence for people. The
 * two switches are separate, so an error that is to get its own code and words needs a case in
 * both.
 */
#include "client/exit_codes.h"

#include <ketra/ketra.h>

#include "cli/runtime_folder.h"

namespace ketra::client {

int ExitCodeFor(std::uint32_t error) {
  switch (error) {
    case KETRA_OK: return kExitOk;
    case KETRA_ERROR_INVALID_WINDOW_HANDLE: return kExitNoWindow;
    case KETRA_ERROR_NOT_ENOUGH_QUOTA: return kExitQueueFull;
    case KETRA_ERROR_TIMEOUT: return kExitNoAnswer;
    default: return kExitFailure;
  }
}

std::string DescribeFailure(std::uint32_t error, std::uint32_t hwnd, std::uint32_t timeoutMs) {
  const std::string window = "window " + std::to_string(hwnd);
  switch (error) {
    case KETRA_ERROR_INVALID_WINDOW_HANDLE:
      return "no window has handle " + std::to_string(hwnd) + " in the runtime folder " + cli::RuntimeFolder();
    case KETRA_ERROR_NOT_ENOUGH_QUOTA:
      return "the message queue of " + window + " is full (" + std::to_string(KETRA_QUEUE_QUOTA) +
             " messages waiting)";
    case KETRA_ERROR_TIMEOUT:
      // KETRA_INFINITE marks a wait without a --timeout value; printed as a number it would claim
      // a wait of 4294967295 ms.
      if (timeoutMs == KETRA_INFINITE) return window + " did not answer in time";
      return window + " did not answer within " + std::to_string(timeoutMs) + " ms";
    default:
      return window + ": " + ketra_strerror(static_cast<int>(error));
  }
}

}  // namespace ketra::client
