/*
 * Sleeps on and wakes a 32-bit word through the raw futex system call, turning the caller's
 * absolute deadline into a relative time-out.
 */
#include "runtime/futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "runtime/clock.h"

namespace ketra::rt {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

bool FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, std::uint64_t deadlineMs) {
  timespec ts{};
  timespec* timeout = nullptr;
  if (deadlineMs != 0) {
    const std::uint64_t now = MonotonicMs();
    // Also keeps the unsigned subtraction below from wrapping into a huge wait.
    if (now >= deadlineMs) return false;
    const std::uint64_t left = deadlineMs - now;
    // With 1500 ms left this gives 1 s and 500,000,000 ns; the kernel rejects a tv_nsec of a full
    // second.
    ts.tv_sec = static_cast<time_t>(left / 1000);
    ts.tv_nsec = static_cast<long>((left % 1000) * 1'000'000);
    timeout = &ts;
  }
  // A relative time-out: FUTEX_WAIT measures it on CLOCK_MONOTONIC.
  const long rc = syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE,
                          expected, timeout, nullptr, 0);
  if (rc == -1 && errno == ETIMEDOUT) return false;
  return true;  // woken, value changed (EAGAIN) or interrupted: the caller re-checks
}

void FutexWakeAll(std::atomic<std::uint32_t>& word) {
  // Private like the wait, so it reaches only threads of this process.
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
          nullptr, 0);
}

}  // namespace ketra::rt
