#include "client/exit_codes.h"

#include "runtime/session.h"

namespace ketra::client {

int ExitCodeFor(rt::DWORD error) {
  switch (error) {
    case rt::ERROR_SUCCESS: return kExitOk;
    case rt::ERROR_INVALID_WINDOW_HANDLE: return kExitNoWindow;
    case rt::ERROR_NOT_ENOUGH_QUOTA: return kExitQueueFull;
    case rt::ERROR_TIMEOUT: return kExitTimeout;
    default: return kExitFailure;
  }
}

std::string DescribeFailure(rt::DWORD error, rt::HWND hwnd, rt::UINT timeoutMs) {
  const std::string window = "window " + std::to_string(hwnd);
  switch (error) {
    case rt::ERROR_INVALID_WINDOW_HANDLE:
      return "no window has handle " + std::to_string(hwnd);
    case rt::ERROR_NOT_ENOUGH_QUOTA:
      return "the message queue of " + window + " is full (" + std::to_string(rt::kPostedQuota) +
             " messages waiting)";
    case rt::ERROR_TIMEOUT:
      if (timeoutMs == rt::INFINITE) return window + " did not answer in time";
      return window + " did not answer within " + std::to_string(timeoutMs) + " ms";
    default:
      return window + ": " + rt::ErrorText(error);
  }
}

}  // namespace ketra::client
