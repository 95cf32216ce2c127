/*
 * Derives milliseconds and deadlines from the system layer's nanosecond clock.
 */
#include "runtime/base/clock.h"

#include "sys/system.h"

namespace ketra::rt {

std::uint64_t MonotonicMs() { return sys::MonotonicNs() / 1'000'000u; }

sys::Deadline DeadlineIn(std::uint32_t timeoutMs) {
  return timeoutMs == INFINITE ? sys::Deadline::Never() : sys::Deadline::AfterMs(timeoutMs);
}

std::uint32_t WireDeadline(std::uint32_t timeoutMs) {
  const auto d = static_cast<std::uint32_t>(MonotonicMs() + timeoutMs);
  // A sum whose low 32 bits are 0 would read as no deadline, so it becomes 1.
  return d == 0 ? 1 : d;
}

bool WireDeadlinePassed(std::uint32_t deadline) {
  if (deadline == 0) return false;
  const auto now = static_cast<std::uint32_t>(MonotonicMs());
  // The signed difference survives the wrap: now 5 against deadline 0xFFFFFFFB gives 10, so it has
  // passed.
  return static_cast<std::int32_t>(now - deadline) >= 0;
}

DWORD GetTickCount() { return static_cast<DWORD>(MonotonicMs()); }

}  // namespace ketra::rt
