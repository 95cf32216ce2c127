// The kernel's name of a process (its `comm`, at most 15 bytes), for listings and monitors.
#pragma once

#include <cstdint>
#include <string>

namespace ketra::rt {

// Empty if it cannot be read (the process is gone, or /proc is not there).
std::string ProcessName(std::uint32_t pid);

}  // namespace ketra::rt
