/*
 * Reads a process's name from procfs; a failed open or read gives an empty string.
 */
#include "runtime/base/process_name.h"

#include <fcntl.h>

#include <algorithm>
#include <array>

#include "sys/system.h"

namespace ketra::rt {

std::string ProcessName(std::uint32_t pid) {
  auto fd = sys::Open("/proc/" + std::to_string(pid) + "/comm", O_RDONLY | O_CLOEXEC);
  if (!fd) return {};
  std::array<std::uint8_t, 32> buf{};
  const auto n = sys::Read(fd->get(), buf);
  if (!n) return {};
  // Cuts the newline the kernel adds, searching only the bytes read; without one, all of them are
  // kept.
  const auto end = std::find(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*n), '\n');
  return std::string(buf.begin(), end);
}

}  // namespace ketra::rt
