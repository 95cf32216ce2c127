// Where a message came from, as the window's monitors are told: how it came and which process
// sent it. Kept with every posted message (it is small and copied, never allocated); a program
// name is looked up only while somebody watches.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/wire/frame.h"

namespace ketra::rt {

struct MessageOrigin {
  wire::How how = wire::How::Local;
  std::uint32_t pid = 0;  // 0: this process
  std::array<char, wire::kProgramSize> program{};  // empty: not looked up yet
  // A data message's tag and size, for its record; points into the caller's frame, so only a
  // send's origin (which lives as long as the call) has one.
  const COPYDATA* data = nullptr;

  // The kernel's name of `pid` (empty if it cannot be read).
  static std::array<char, wire::kProgramSize> ProgramOf(std::uint32_t pid);
};

}  // namespace ketra::rt
