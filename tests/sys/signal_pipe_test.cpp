// Signals become readiness of a descriptor; the pipe gives the signals back on its way out.
#include "sys/signal_pipe.h"

#include <gtest/gtest.h>

#include <csignal>

#include "readable.h"

namespace ketra::sys {
namespace {

bool Readable(const SignalPipe& pipe, const Deadline& deadline) { return FdReadable(pipe.fd(), deadline); }

bool HasDefaultAction(int signal) {
  // With no new action given, sigaction only reports the current one, so looking changes nothing.
  struct sigaction now {};
  ::sigaction(signal, nullptr, &now);
  return now.sa_handler == SIG_DFL;
}

TEST(SignalPipe, ACaughtSignalMakesThePipeReadableUntilDrained) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // Made anew for each signal and destroyed at the end of the pass, so SIGTERM is tried on a
    // pipe that has never caught SIGINT.
    auto pipe = SignalPipe::Create();
    ASSERT_TRUE(pipe.ok());
    ASSERT_TRUE((*pipe)->Catch(signal).ok());
    EXPECT_FALSE(Readable(**pipe, Deadline::Immediately()));

    // Several signals before the loop looks coalesce into one readiness, and one drain.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(::raise(signal), 0);
    // raise returns only after the handler has run, so the minute is an upper bound for a failing
    // run, not a wait.
    EXPECT_TRUE(Readable(**pipe, Deadline::AfterMs(60'000)));
    (*pipe)->Drain();
    EXPECT_FALSE(Readable(**pipe, Deadline::Immediately()));

    // Draining must leave the pipe ready to report again, not only empty it.
    ASSERT_EQ(::raise(signal), 0);
    EXPECT_TRUE(Readable(**pipe, Deadline::AfterMs(60'000)));
  }
}

TEST(SignalPipe, ItsEndGivesEveryCaughtSignalItsDefaultActionBack) {
  {
    auto pipe = SignalPipe::Create();
    ASSERT_TRUE(pipe.ok());
    ASSERT_TRUE((*pipe)->Catch(SIGINT).ok());
    ASSERT_TRUE((*pipe)->Catch(SIGTERM).ok());
    // Without these two checks the ones after the scope would also pass if Catch had changed
    // nothing.
    EXPECT_FALSE(HasDefaultAction(SIGINT));
    EXPECT_FALSE(HasDefaultAction(SIGTERM));
  }
  EXPECT_TRUE(HasDefaultAction(SIGINT));
  EXPECT_TRUE(HasDefaultAction(SIGTERM));
}

TEST(SignalPipe, ASignalThatCannotBeCaughtIsRefusedWithItsErrno) {
  auto pipe = SignalPipe::Create();
  ASSERT_TRUE(pipe.ok());
  // The kernel lets no process handle SIGKILL, so sigaction fails with EINVAL, which Catch has to
  // pass on.
  const Result<void> caught = (*pipe)->Catch(SIGKILL);
  ASSERT_FALSE(caught.ok());
  EXPECT_EQ(caught.error().code(), EINVAL);
}

}  // namespace
}  // namespace ketra::sys
