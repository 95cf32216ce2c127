#include "client/exit_codes.h"

#include <ketra/ketra.h>

#include <algorithm>

namespace ketra::client {

namespace {

// The folder the windows were looked for in: a client and a server started with different
// environments (XDG_RUNTIME_DIR set for one only, say) look in different folders.
std::string RuntimeFolder() {
  std::string folder(256, '\0');
  std::size_t length = 0;
  if (ketra_get_runtime_folder(folder.data(), folder.size(), &length) != KETRA_OK) return "?";
  if (length >= folder.size()) {
    folder.resize(length + 1);
    if (ketra_get_runtime_folder(folder.data(), folder.size(), &length) != KETRA_OK) return "?";
  }
  folder.resize(std::min(length, folder.size() - 1));
  return folder;
}

}  // namespace

int ExitCodeFor(std::uint32_t error) {
  switch (error) {
    case KETRA_OK: return kExitOk;
    case KETRA_ERROR_INVALID_WINDOW_HANDLE: return kExitNoWindow;
    case KETRA_ERROR_NOT_ENOUGH_QUOTA: return kExitQueueFull;
    case KETRA_ERROR_TIMEOUT: return kExitTimeout;
    default: return kExitFailure;
  }
}

std::string DescribeFailure(std::uint32_t error, std::uint32_t hwnd, std::uint32_t timeoutMs) {
  const std::string window = "window " + std::to_string(hwnd);
  switch (error) {
    case KETRA_ERROR_INVALID_WINDOW_HANDLE:
      return "no window has handle " + std::to_string(hwnd) + " in the runtime folder " + RuntimeFolder();
    case KETRA_ERROR_NOT_ENOUGH_QUOTA:
      return "the message queue of " + window + " is full (" + std::to_string(KETRA_QUEUE_QUOTA) +
             " messages waiting)";
    case KETRA_ERROR_TIMEOUT:
      if (timeoutMs == KETRA_INFINITE) return window + " did not answer in time";
      return window + " did not answer within " + std::to_string(timeoutMs) + " ms";
    default:
      return window + ": " + ketra_strerror(static_cast<int>(error));
  }
}

}  // namespace ketra::client
