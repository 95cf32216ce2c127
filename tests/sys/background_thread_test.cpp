// A background thread runs with every signal blocked, and its start leaves the caller's own
// signal mask as it was.
#include "sys/background_thread.h"

#include <gtest/gtest.h>

#include <csignal>

namespace ketra::sys {
namespace {

bool Blocked(int signal) {
  sigset_t mask;
  sigemptyset(&mask);
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

TEST(BackgroundThread, RunsWithEverySignalBlockedAndIsJoined) {
  struct Seen {
    bool ran = false;
    bool termBlocked = false;
    bool intBlocked = false;
    bool usr1Blocked = false;
  } seen;
  const bool callerBlockedUsr1 = Blocked(SIGUSR1);

  auto thread = StartBackgroundThread(
      [](void* argument) -> void* {
        auto& s = *static_cast<Seen*>(argument);
        s.ran = true;
        s.termBlocked = Blocked(SIGTERM);
        s.intBlocked = Blocked(SIGINT);
        s.usr1Blocked = Blocked(SIGUSR1);
        return nullptr;
      },
      &seen);
  ASSERT_TRUE(thread.ok());
  ASSERT_TRUE(JoinThread(*thread).ok());  // the join also orders the thread's writes before ours

  EXPECT_TRUE(seen.ran);
  EXPECT_TRUE(seen.termBlocked);
  EXPECT_TRUE(seen.intBlocked);
  EXPECT_TRUE(seen.usr1Blocked);
  EXPECT_EQ(Blocked(SIGUSR1), callerBlockedUsr1);
}

}  // namespace
}  // namespace ketra::sys
