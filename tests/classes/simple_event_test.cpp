// TSimpleEvent: manual reset, created clear, waits bounded by their time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "classes/simple_event.h"
#include "support/bounded_wait.h"

namespace ketra::classes {
using test::Join;
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Long enough for a slow machine, yet finite, so a wake-up that never comes shows as wrTimeout
// instead of a hang.
constexpr unsigned kGenerousMs = 30'000;

TEST(SimpleEventTest, StartsClear) {
  TSimpleEvent event;
  // A time-out of 0 asks for the state without blocking.
  EXPECT_EQ(event.WaitFor(0), wrTimeout);
}

TEST(SimpleEventTest, StaysSetForEveryWaitUntilReset) {
  TSimpleEvent event;
  event.SetEvent();
  event.SetEvent();  // setting twice changes nothing
  // An event that cleared itself on a successful wait would fail at the second round. INFINITE
  // returns at once because the event is already set.
  for (const unsigned timeout : {0u, 1u, 2000u, rt::INFINITE, 0u}) {
    EXPECT_EQ(event.WaitFor(timeout), wrSignaled) << "timeout " << timeout;
  }
  event.ResetEvent();
  EXPECT_EQ(event.WaitFor(0), wrTimeout);
  event.SetEvent();
  EXPECT_EQ(event.WaitFor(0), wrSignaled);
}

TEST(SimpleEventTest, TimesOutNoEarlierThanAsked) {
  TSimpleEvent event;
  for (const unsigned timeout : {1u, 20u, 60u}) {
    const auto start = steady_clock::now();
    EXPECT_EQ(event.WaitFor(timeout), wrTimeout);
    // Only the lower bound is checked, since a busy machine may wake the thread late. The start is
    // taken before the wait, so the measured time covers all of it.
    EXPECT_GE(steady_clock::now() - start, milliseconds(timeout)) << "timeout " << timeout;
  }
}

TEST(SimpleEventTest, ReleasesEveryWaiterOfOtherThreadsWithWhatWasWrittenBefore) {
  TSimpleEvent event;
  int payload = 0;  // written before SetEvent, read after WaitFor: the event orders them
  constexpr int kWaiters = 4;
  // Starts as wrTimeout, so a waiter that stored nothing cannot pass for a released one. The
  // vectors have their full size before the threads start, and each thread writes only its own
  // element.
  std::vector<TWaitResult> results(kWaiters, wrTimeout);
  std::vector<int> seen(kWaiters, 0);
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    // Half wait without limit, half with a generous one.
    const unsigned timeout = i % 2 == 0 ? rt::INFINITE : kGenerousMs;
    waiters.emplace_back([&, i, timeout] {
      results[static_cast<std::size_t>(i)] = event.WaitFor(timeout);
      seen[static_cast<std::size_t>(i)] = payload;
    });
  }
  // A waiter may reach WaitFor before or after the event is set; both orders pass, because the
  // event stays set.
  payload = 17;
  event.SetEvent();
  for (std::thread& waiter : waiters) Join(waiter, "the waiter's end");
  for (int i = 0; i < kWaiters; ++i) {
    EXPECT_EQ(results[static_cast<std::size_t>(i)], wrSignaled) << "waiter " << i;
    EXPECT_EQ(seen[static_cast<std::size_t>(i)], 17) << "waiter " << i;
  }
}

TEST(SimpleEventTest, WaiterWithTimeOutIsReleasedBySetEventFromAnotherThread) {
  TSimpleEvent ready;
  TSimpleEvent go;
  TWaitResult result = wrTimeout;
  std::thread waiter([&] {
    ready.SetEvent();
    result = go.WaitFor(kGenerousMs);
  });
  // Shows that the waiter is running before go is set. It may not have reached its wait yet, which
  // does no harm: go would then already be set.
  ASSERT_EQ(ready.WaitFor(kGenerousMs), wrSignaled);
  go.SetEvent();
  Join(waiter, "the waiter's end");
  EXPECT_EQ(result, wrSignaled);
}

}  // namespace
}  // namespace ketra::classes
