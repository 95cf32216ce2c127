// The main thread's side of Synchronize, served the way an event loop serves it: wait for the
// wake fd to become readable, then CheckSynchronize.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "classes/exception.h"
#include "classes/synchronize.h"
#include "support/bounded_wait.h"

namespace ketra::classes {
using test::Join;
namespace {

// Plays the event loop by hand: a worker hands a closure to Synchronize and blocks, the test polls
// the wake fd until it is readable, and CheckSynchronize runs the closure on the main thread and
// releases the worker. The queue, the fd and the choice of main thread outlive a single test, so
// the fixture drains first. Results that a worker writes are plain variables, read after it is
// joined.
constexpr int kGenerousMs = 30'000;

bool WakeFdReadable(int timeoutMs) {
  pollfd fd{SynchronizeWakeFd(), POLLIN, 0};
  // poll also returns 1 for error or hang-up events, so POLLIN is checked separately. A timeout of
  // 0 asks for the present state without blocking.
  return poll(&fd, 1, timeoutMs) == 1 && (fd.revents & POLLIN) != 0;
}

class SynchronizeTest : public ::testing::Test {
 protected:
  // Starts from a drained queue and fd, whatever earlier tests left.
  void SetUp() override { CheckSynchronize(); }
};

TEST_F(SynchronizeTest, AQueuedRequestMakesTheWakeFdReadableAndCheckSynchronizeRunsIt) {
  EXPECT_FALSE(WakeFdReadable(0));
  EXPECT_FALSE(CheckSynchronize()) << "nothing is queued";

  bool ranOnMain = false;
  bool returned = false;
  std::thread worker([&] {
    Synchronize([&] { ranOnMain = IsMainThread(); });
    returned = true;
  });
  // Without this wait CheckSynchronize could run before the worker has queued anything and return
  // false.
  ASSERT_TRUE(WakeFdReadable(kGenerousMs));
  EXPECT_TRUE(CheckSynchronize());
  Join(worker, "the worker's end");
  EXPECT_TRUE(ranOnMain);
  EXPECT_TRUE(returned);
  EXPECT_FALSE(WakeFdReadable(0)) << "CheckSynchronize drains the wake fd";
}

TEST_F(SynchronizeTest, ManyThreadsManyRequestsAllServedExactlyOnce) {
  constexpr int kThreads = 4;
  constexpr int kRequestsEach = 1000;
  int served = 0;  // main thread only
  // Starting at -1 lets request 0 pass the check -1 == 0 - 1. Later, request 5 of a thread passes
  // only if its entry is 4, so a lost, repeated or swapped request clears inOrder for good.
  std::vector<int> lastSeen(kThreads, -1);
  bool inOrder = true;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kRequestsEach; ++i) {
        Synchronize([&, t, i] {
          ++served;
          inOrder = inOrder && lastSeen[static_cast<std::size_t>(t)] == i - 1;
          lastSeen[static_cast<std::size_t>(t)] = i;
        });
      }
    });
  }
  // The main thread loops as an event loop would, until a joiner that has seen every worker
  // end tells it so through a last request of its own.
  bool allJoined = false;  // main thread only
  // The main thread can't join the workers itself, since they block until it serves them. The
  // joiner's own request also wakes the last poll.
  std::thread joiner([&] {
    for (std::thread& worker : workers) Join(worker, "the worker's end");
    Synchronize([&] { allJoined = true; });
  });
  while (!allJoined) {
    ASSERT_TRUE(WakeFdReadable(kGenerousMs)) << "a queued request did not wake the main thread";
    CheckSynchronize();
  }
  Join(joiner, "the joiner's end");
  EXPECT_EQ(served, kThreads * kRequestsEach);
  EXPECT_TRUE(inOrder) << "a thread's requests must run in the order it made them";
}

TEST_F(SynchronizeTest, TheMethodsExceptionIsRaisedInTheRequesterNotInCheckSynchronize) {
  std::string caught;
  std::thread worker([&] {
    try {
      Synchronize([] { throw EOSError(5, "denied"); });
    } catch (const EOSError& error) {
      caught = error.Message() + " " + std::to_string(error.ErrorCode());
    }
  });
  ASSERT_TRUE(WakeFdReadable(kGenerousMs));
  EXPECT_NO_THROW(CheckSynchronize());
  Join(worker, "the worker's end");
  EXPECT_EQ(caught, "denied 5");
}

TEST_F(SynchronizeTest, OnTheMainThreadSynchronizeRunsAtOnce) {
  bool ran = false;
  Synchronize([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(WakeFdReadable(0)) << "nothing was queued";
}

TEST_F(SynchronizeTest, CheckSynchronizeRefusesOtherThreads) {
  bool refused = false;
  std::thread other([&] {
    try {
      CheckSynchronize();
    } catch (const EThread&) {
      refused = true;
    }
  });
  Join(other, "the other thread's end");
  EXPECT_TRUE(refused);
}

TEST_F(SynchronizeTest, SetMainThreadMovesTheMainThread) {
  EXPECT_TRUE(IsMainThread());
  bool otherWasMain = true;
  bool otherBecameMain = false;
  std::thread other([&] {
    otherWasMain = IsMainThread();
    SetMainThread();
    otherBecameMain = IsMainThread();
  });
  Join(other, "the other thread's end");
  EXPECT_FALSE(otherWasMain);
  EXPECT_TRUE(otherBecameMain);
  EXPECT_FALSE(IsMainThread());
  // The choice must be put back: otherwise the fixture's CheckSynchronize would be refused on this
  // thread in the next test.
  SetMainThread();
  EXPECT_TRUE(IsMainThread());
}

}  // namespace
}  // namespace ketra::classes
