// The bounded waits themselves: a wait that ends in time gives what it waited for, and one that
// does not ends the program with words naming what it waited for, whatever the shape of the wait.
#include "support/bounded_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>

namespace ketra::test {
namespace {

using namespace std::chrono_literals;

TEST(BoundedWait, AWaitThatEndsInTimeGivesWhatItWaitedFor) {
  std::promise<int> answer;
  std::thread giver([&] { answer.set_value(42); });
  EXPECT_EQ(Await(answer.get_future(), "the answer"), 42);
  Join(giver, "the giver's end");
  EXPECT_EQ(WithinBound("a plain call", [] { return 7; }), 7);
}

TEST(BoundedWait, AFutureFailsWithTheExceptionItHolds) {
  std::promise<int> broken;
  broken.set_exception(std::make_exception_ptr(std::runtime_error("refused")));
  EXPECT_THROW(Await(broken.get_future(), "a broken promise"), std::runtime_error);
}

// Each wait runs in a child of its own (a death test): past its bound it must end the program,
// with the words on stderr.
TEST(BoundedWaitDeathTest, AWaitPastItsBoundEndsTheProgramNamingWhatItWaitedFor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::promise<void> never;
        Await(never.get_future(), "a promise nobody keeps", 50ms);
      },
      "timed out after 50 ms waiting for a promise nobody keeps");
  EXPECT_DEATH(
      {
        std::latch never(1);
        WithinBound("a latch nobody counts down", [&] { never.wait(); }, 50ms);
      },
      "timed out after 50 ms waiting for a latch nobody counts down");
  EXPECT_DEATH(
      {
        std::latch never(1);
        std::thread stuck([&] { never.wait(); });
        Join(stuck, "the stuck thread's end", 50ms);
      },
      "timed out after 50 ms waiting for the stuck thread's end");
}

}  // namespace
}  // namespace ketra::test
