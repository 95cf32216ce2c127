// The one clock of the runtime: CLOCK_MONOTONIC, which every process of the machine shares, so a
// deadline written into a frame by one process means the same instant to another.
#pragma once

#include <cstdint>

#include "runtime/base/types.h"
#include "sys/deadline.h"

namespace ketra::rt {

std::uint64_t MonotonicMs();

// The deadline of a wait of `timeoutMs` from now, as the calls take it: INFINITE never passes.
sys::Deadline DeadlineIn(std::uint32_t timeoutMs);

// A deadline `timeoutMs` from now as it travels in a frame: low 32 bits, never 0 (0 = none).
std::uint32_t WireDeadline(std::uint32_t timeoutMs);

// True once the wire deadline has passed; wraps correctly across the 32-bit boundary.
bool WireDeadlinePassed(std::uint32_t deadline);

// Milliseconds of the same clock, wrapping after 49.7 days.
DWORD GetTickCount();

}  // namespace ketra::rt
