/*
 * Checks that a ThreadChecker takes the thread that constructed it as its owner, and that the
 * assertion macro ends the process when another thread reaches it.
 */
#include "sys/thread_checker.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/bounded_wait.h"

namespace ketra::sys {
namespace {

using test::Join;

TEST(ThreadChecker, KnowsItsOwnerFromAnyThread) {
  const ThreadChecker mine;
  EXPECT_TRUE(mine.OnOwnerThread());
  // Starts as the wrong answer, so only the other thread's look can make the test pass.
  bool elsewhere = true;
  std::thread other([&] { elsewhere = mine.OnOwnerThread(); });
  Join(other, "the other thread's look");
  EXPECT_FALSE(elsewhere);
}

TEST(ThreadCheckerDeathTest, AnEntryPointCalledOnTheWrongThreadStopsTheProgram) {
#if defined(KETRA_THREAD_CHECKS) && KETRA_THREAD_CHECKS
  // The statement starts a thread, so the child process runs the test afresh instead of continuing
  // from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ThreadChecker mine;
  EXPECT_DEATH(std::thread([&] { KETRA_ASSERT_ON_THREAD(mine); }).join(), "only its owner thread");
#else
  GTEST_SKIP() << "thread checks are compiled into debug and sanitizer builds only";
#endif
}

}  // namespace
}  // namespace ketra::sys
