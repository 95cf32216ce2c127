// Waiting on a thread's queue from another thread, on the queue's own events (its wake, the
// owner's going to sleep) rather than spinning on what they change.
#pragma once

#include <poll.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "runtime/queue/thread_queue.h"
#include "runtime/window/window_registry.h"
#include "support/bounded_wait.h"

namespace ketra::test {

// The queue of thread `tid` of this process (it must have one).
inline std::shared_ptr<rt::ThreadQueue> QueueOf(rt::DWORD tid) {
  return rt::WindowRegistry::Instance().FindQueue(tid);
}

// Returns once a message sent to a window of thread `tid`, which does not pump meanwhile, is
// queued there, waiting to be run; fails the test past the generous bound. Sleeps on the queue's
// wake, which the send raises; a wake left pending from before only makes it look again sooner.
inline void AwaitASendQueuedWith(rt::DWORD tid) {
  const auto queue = QueueOf(tid);
  ASSERT_NE(queue, nullptr) << "thread " << tid << " has no queue";
  const auto deadline = std::chrono::steady_clock::now() + kGenerous;
  while (queue->WaitingSends() == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) FailWaiting("a send to reach the owner's queue", kGenerous);
    pollfd wake{queue->WakeFd(), POLLIN, 0};
    ASSERT_TRUE(::poll(&wake, 1, static_cast<int>(left.count()) + 1) >= 0 || errno == EINTR) << std::strerror(errno);
  }
}

// Returns once the owner of `queue` has gone to sleep in WaitMessage more than `seen` times.
inline void AwaitOwnerAsleep(const rt::ThreadQueue& queue, std::uint32_t seen = 0) {
  if (!queue.WaitForBlockingWaitsOtherThan(seen, sys::Deadline::After(kGenerous))) {
    FailWaiting("the owner to go to sleep in WaitMessage", kGenerous);
  }
}

}  // namespace ketra::test
