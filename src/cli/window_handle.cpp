/*
 * Checks a typed handle against the 32-bit range first, then against the two reserved values
 * inside it.
 */
#include "cli/window_handle.h"

#include <ketra/ketra.h>

#include <limits>

#include "cli/numbers.h"

namespace ketra::cli {

std::optional<std::uint32_t> ParseWindowHandle(std::string_view text, std::string_view everyWindowOption,
                                               std::string* problem) {
  // Dropped on a refusal, since the words given to the user must start with "HANDLE: ".
  std::string why;
  // The limit lies one above kLastWindowHandle, so that 4294967295 gets through to its own message
  // below.
  const auto value = ParseUnsigned(text, 1, std::numeric_limits<std::uint32_t>::max(), &why);
  if (!value) {
    *problem = "HANDLE: \"" + std::string(text) + "\" is not a window's handle (a number from 1 to " +
               std::to_string(kLastWindowHandle) + ")";
    return std::nullopt;
  }
  if (*value == KETRA_HWND_BROADCAST) {
    *problem = "HANDLE: 65535 is the broadcast handle, not a window's handle: use " + std::string(everyWindowOption);
    return std::nullopt;
  }
  if (*value == KETRA_HWND_THREAD_MESSAGES) {
    *problem = "HANDLE: 4294967295 stands for a thread's own messages, never for a window: a window's handle is "
               "1 to " + std::to_string(kLastWindowHandle);
    return std::nullopt;
  }
  // Loses nothing, as the range check has capped the value at 32 bits.
  return static_cast<std::uint32_t>(*value);
}

}  // namespace ketra::cli
