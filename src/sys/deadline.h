// The one deadline type of the whole stack: a point on the monotonic clock, or never. Every
// wait (poll, epoll, futex) takes one, so a wait cut short by a signal or a stale wake-up
// resumes with the same end instead of starting its time-out afresh.
#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>

namespace ketra::sys {

class Deadline {
 public:
  // steady_clock is CLOCK_MONOTONIC on Linux: the clock futex and epoll time-outs run on.
  using Clock = std::chrono::steady_clock;

  static Deadline Never() { return Deadline(); }
  // Passed already: a wait with it only looks.
  static Deadline Immediately() { return Deadline(Clock::time_point{}); }
  static Deadline At(Clock::time_point when) { return Deadline(when); }
  static Deadline After(std::chrono::nanoseconds span) { return Deadline(Clock::now() + span); }
  static Deadline AfterMs(std::uint64_t ms) { return After(std::chrono::milliseconds(ms)); }

  bool IsNever() const { return never_; }
  bool Passed() const { return !never_ && Clock::now() >= when_; }
  Clock::time_point when() const { return when_; }

  // For poll and epoll_wait: -1 for never, 0 once passed, else the milliseconds left rounded
  // up, so that a wait never ends just before its deadline and has to go round again.
  int TimeoutMs() const;
  // The absolute CLOCK_MONOTONIC time, for FUTEX_WAIT_BITSET. Only when !IsNever().
  timespec AbsoluteTime() const;

 private:
  Deadline() = default;
  explicit Deadline(Clock::time_point when) : never_(false), when_(when) {}

  bool never_ = true;
  Clock::time_point when_{};
};

}  // namespace ketra::sys
