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
  const int ms = Deadline::After(1500us).TimeoutMs();
  EXPECT_EQ(ms, 2);
  EXPECT_EQ(Deadline::AfterMs(60'000).TimeoutMs(), 60'000);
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
