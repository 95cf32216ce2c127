/*
 * Checks the descriptor of a WakeFd as a polling loop sees it: Wake makes it readable, further
 * wakes add nothing that a single Drain does not clear, and a wake may come from another thread.
 */
#include "sys/wake_fd.h"

#include <gtest/gtest.h>

#include <thread>

#include "readable.h"
#include "support/bounded_wait.h"

namespace ketra::sys {
namespace {

using test::Join;

bool Readable(const WakeFd& wake, const Deadline& deadline) { return FdReadable(wake.fd(), deadline); }

TEST(WakeFd, ManyWakesMakeOneReadinessAndADrainClearsIt) {
  auto wake = WakeFd::Create();
  ASSERT_TRUE(wake.ok());
  EXPECT_FALSE(Readable(**wake, Deadline::Immediately()));
  for (int i = 0; i < 1000; ++i) (*wake)->Wake();
  EXPECT_TRUE(Readable(**wake, Deadline::Immediately()));
  (*wake)->Drain();
  EXPECT_FALSE(Readable(**wake, Deadline::Immediately()));
  // After a drain the next wake writes again.
  (*wake)->Wake();
  EXPECT_TRUE(Readable(**wake, Deadline::Immediately()));
}

TEST(WakeFd, AWakeFromAnotherThreadEndsASleepingPoll) {
  auto wake = WakeFd::Create();
  ASSERT_TRUE(wake.ok());
  std::thread waker([&] { (*wake)->Wake(); });
  // The wake may come before or during the poll; either way it ends long before the minute is up.
  EXPECT_TRUE(Readable(**wake, Deadline::AfterMs(60'000)));
  Join(waker, "the waker's end");
}

}  // namespace
}  // namespace ketra::sys
