// The one clock of the runtime: CLOCK_MONOTONIC, which every process of the machine shares, so a
// deadline written into a frame by one process means the same instant to another.
#pragma once

#include <cstdint>

namespace ketra::rt {

std::uint64_t MonotonicMs();

// A deadline `timeoutMs` from now as it travels in a frame: low 32 bits, never 0 (0 = none).
std::uint32_t WireDeadline(std::uint32_t timeoutMs);

// True once the wire deadline has passed; wraps correctly across the 32-bit boundary.
bool WireDeadlinePassed(std::uint32_t deadline);

}  // namespace ketra::rt
