// How a futex wait ends, as its callers tell the ends apart: only a passed deadline is a
// time-out; a changed word or a wake from another thread is not.
#include "sys/futex.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace ketra::sys::futex {
namespace {

TEST(Futex, AWaitEndsWithTheReasonTheKernelGave) {
  struct Case {
    const char* what;
    std::uint32_t word;
    std::uint32_t expected;
    int error;
    bool timedOut;
  };
  const Case cases[] = {
      {"the word no longer holds the expected value", 1, 0, EAGAIN, false},
      {"the deadline has passed with the word unchanged", 0, 0, ETIMEDOUT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<std::uint32_t> word{c.word};
    const Result<void> waited = Wait(word, c.expected, Deadline::Immediately());
    ASSERT_FALSE(waited.ok());
    EXPECT_EQ(waited.error().code(), c.error);
    EXPECT_EQ(TimedOut(waited), c.timedOut);
  }
}

TEST(Futex, AWakeFromAnotherThreadEndsTheWaitBeforeItsDeadline) {
  std::atomic<std::uint32_t> word{0};
  std::thread waker([&] {
    word.store(1, std::memory_order_release);
    WakeAll(&word);
  });
  const Deadline deadline = Deadline::AfterMs(60'000);
  while (word.load(std::memory_order_acquire) == 0) {
    const Result<void> waited = Wait(word, 0, deadline);
    ASSERT_FALSE(TimedOut(waited));
    // Woken, or the word changed before the sleep began: nothing else can end it here.
    if (!waited) {
      EXPECT_TRUE(waited.error().code() == EAGAIN || waited.error().code() == EINTR);
    }
  }
  waker.join();
}

}  // namespace
}  // namespace ketra::sys::futex
