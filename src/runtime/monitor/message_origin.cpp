/*
 * Turns a process id into a fixed-size program name padded with zeros.
 */
#include "runtime/monitor/message_origin.h"

#include <algorithm>
#include <cstring>

#include "runtime/base/process_name.h"

namespace ketra::rt {

std::array<char, wire::kProgramSize> MessageOrigin::ProgramOf(std::uint32_t pid) {
  std::array<char, wire::kProgramSize> name{};
  const std::string found = ProcessName(pid);
  // A name that fills the array ends without a zero.
  std::memcpy(name.data(), found.data(), std::min(found.size(), name.size()));
  return name;
}

}  // namespace ketra::rt
