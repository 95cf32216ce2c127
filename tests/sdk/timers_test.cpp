// Timers through the C API and the C++ wrapper, on real threads: WM_TIMER to a window's procedure
// and callbacks through dispatch, ketra::Timer killing its timer as it goes, and the errors.
#include <ketra/ketra.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "owner_thread.h"
#include "support/bounded_wait.h"

namespace ketra::test {
namespace {

// Checks how timers reach the thread that owns them, and which calls are refused. The first test
// runs two 10 ms timers on a thread that pumps its own messages, one ending in the window's
// procedure and one in a callback, and compares what was collected once that thread is joined. The
// second tries timers that must be refused; their period of an hour means that one set by mistake
// would not come due during the test.
constexpr std::uint32_t kFarAheadMs = 3600 * 1000;

TEST(Timers, TheProcedureOrTheCallbackGetsEachPeriodUntilTheTimerGoes) {
  std::vector<std::uint32_t> procedureTimers;  // wparam of each WM_TIMER the procedure got
  std::vector<std::uint64_t> callbackIds;
  std::uint64_t threadTimerId = 0;
  int killedAgain = 0;
  // The procedure and the callback run on this thread, inside dispatch_message, so the vectors
  // need no lock; the test reads them after the join.
  std::thread owner([&] {
    ketra::Window window([&](std::uint32_t msg, std::uint32_t wparam, std::int32_t) {
      if (msg == KETRA_WM_TIMER) procedureTimers.push_back(wparam);
      return 0;
    });
    {
      const ketra::Timer toProcedure(window.handle(), 11, 10);
      const ketra::Timer withCallback(0, 0, 10, [&](std::uint32_t hwnd, std::uint64_t id) {
        EXPECT_EQ(hwnd, 0u);
        callbackIds.push_back(id);
      });
      // The timer asked for id 0, so the id its callback should report is known only from the
      // object, which is gone by the time the ids are compared.
      threadTimerId = withCallback.id();
      while (procedureTimers.size() < 3 || callbackIds.size() < 3) ketra::dispatch_message(ketra::get_message());
    }
    // Gone with their objects: killing them again finds nothing.
    killedAgain = ketra_kill_timer(window.handle(), 11) + ketra_kill_timer(0, threadTimerId);
  });
  Join(owner, "three periods of both timers", kBound);
  ASSERT_GE(procedureTimers.size(), 3u);
  for (const std::uint32_t w : procedureTimers) EXPECT_EQ(w, 11u);
  ASSERT_GE(callbackIds.size(), 3u);
  EXPECT_NE(threadTimerId, 0u);
  for (const std::uint64_t id : callbackIds) EXPECT_EQ(id, threadTimerId);
  EXPECT_EQ(killedAgain, 2 * KETRA_ERROR_INVALID_PARAMETER);
}

TEST(Timers, AWindowIsTimedOnlyByItsOwnerThread) {
  OwnerThread owner;
  Recorder deadsRecorder;
  std::uint32_t dead = 0;
  // The window is created and destroyed on this thread, so its refusal below comes from the window
  // being gone, not from the wrong thread asking.
  ASSERT_EQ(ketra_window_create(nullptr, nullptr, &Recorder::Proc, &deadsRecorder, 0, &dead), KETRA_OK);
  ASSERT_EQ(ketra_window_destroy(dead), KETRA_OK);
  struct Case {
    const char* name;
    std::uint32_t hwnd;
    int error;
  };
  const Case cases[] = {
      {"another thread's window", owner.hwnd(), KETRA_ERROR_ACCESS_DENIED},
      {"a destroyed window", dead, KETRA_ERROR_INVALID_WINDOW_HANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A value the library is not expected to write: finding 99 afterwards shows that a refused
    // call leaves the id alone.
    std::uint64_t id = 99;
    EXPECT_EQ(ketra_set_timer(c.hwnd, 1, kFarAheadMs, nullptr, nullptr, &id), c.error);
    EXPECT_EQ(id, 99u);
    EXPECT_EQ(ketra_get_last_error(), static_cast<std::uint32_t>(c.error));
    EXPECT_EQ(ketra_kill_timer(c.hwnd, 1), c.error);
  }
  EXPECT_EQ(ketra_set_timer(0, 0, kFarAheadMs, nullptr, nullptr, nullptr), KETRA_ERROR_INVALID_PARAMETER);
  try {
    ketra::Timer refused(owner.hwnd(), 1, kFarAheadMs);
    ADD_FAILURE() << "a timer was set on another thread's window";
  } catch (const ketra::Error& e) {
    EXPECT_EQ(e.code(), KETRA_ERROR_ACCESS_DENIED);
  }
}

}  // namespace
}  // namespace ketra::test
