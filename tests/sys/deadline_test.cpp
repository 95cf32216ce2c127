#include "sys/deadline.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ketra::sys {
namespace {

using namespace std::chrono_literals;

TEST(Deadline, PollTimeoutsAreNeverShortOfTheDeadline) {
  EXPECT_EQ(Deadline::Never().TimeoutMs(), -1);
  EXPECT_FALSE(Deadline::Never().Passed());
  EXPECT_EQ(Deadline::Immediately().TimeoutMs(), 0);
  EXPECT_TRUE(Deadline::Immediately().Passed());
  // Rounded up: a wait of 1 ms for a deadline 1.5 ms away would end early and go round again.
  // Time passes between the calls, so the check is on the instant a wait started now would end,
  // which must not come before the deadline, and on the rounding costing under a millisecond.
  for (const std::chrono::microseconds span : {1500us, std::chrono::microseconds(60s)}) {
    const Deadline deadline = Deadline::After(span);
    const int ms = deadline.TimeoutMs();
    const auto waitEnds = Deadline::Clock::now() + std::chrono::milliseconds(ms);
    EXPECT_GE(waitEnds, deadline.when()) << "a poll of " << ms << " ms ends before the deadline " << span.count() << " us away";
    EXPECT_LT(std::chrono::milliseconds(ms), span + 1ms) << "rounded up by a millisecond or more";
  }
}

TEST(Deadline, TheAbsoluteTimeIsTheMonotonicClocksNotTheWallClocks) {
  const auto when = Deadline::Clock::now() + 3s;
  const timespec t = Deadline::At(when).AbsoluteTime();
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  EXPECT_NEAR(static_cast<double>(t.tv_sec - now.tv_sec), 3.0, 1.0);
  EXPECT_GE(t.tv_nsec, 0);
  EXPECT_LT(t.tv_nsec, 1'000'000'000);
}

}  // namespace
}  // namespace ketra::sys
