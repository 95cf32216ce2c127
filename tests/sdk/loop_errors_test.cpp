// A window procedure's own failed calls never end the message loop around it: every loop of the
// C API, with each kind of failing call, for a message sent from another thread, sent from
// another process, and posted and dispatched.
#include <ketra/ketra.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "send_from_child.h"
#include "owner_thread.h"
#include "support/bounded_wait.h"

namespace ketra::test {
namespace {

constexpr std::uint32_t kFail = KETRA_WM_USER + 20;   // the procedure makes the case's failing calls
constexpr std::uint32_t kEcho = KETRA_WM_USER + 21;   // the "then a success" call sends it; ignored
constexpr std::uint32_t kStop = KETRA_WM_USER + 22;   // thread message: the loop ends
constexpr std::int32_t kAnswer = 7;
constexpr std::uint32_t kNoWindow = 4'000'000'001u;   // never handed out in a fresh folder
constexpr std::uint32_t kNoThread = 0xFFFFFFF0u;      // no thread of this process has this id

enum class Loop { GetDispatch, PeekRemove, PeekNoRemove, WaitPeek };
enum class Failing { SendToDeadHandle, DestroyZero, PostToBadThread, PostToDeadHandle, FailThenSucceed };
enum class Arrival { SentFromThread, SentFromProcess, Posted };

const char* Name(Loop l) {
  constexpr std::array names{"GetDispatch", "PeekRemove", "PeekNoRemove", "WaitPeek"};
  return names[static_cast<std::size_t>(l)];
}
const char* Name(Failing f) {
  constexpr std::array names{"SendToDeadHandle", "DestroyZero", "PostToBadThread", "PostToDeadHandle",
                             "FailThenSucceed"};
  return names[static_cast<std::size_t>(f)];
}
const char* Name(Arrival a) {
  constexpr std::array names{"SentFromThread", "SentFromProcess", "Posted"};
  return names[static_cast<std::size_t>(a)];
}

// The window's thread: the procedure makes the failing calls; the loop keeps what it saw.
struct LoopThread {
  explicit LoopThread(Failing f) : failing(f) {}

  const Failing failing;
  std::uint32_t hwnd = 0;
  std::uint32_t threadId = 0;
  // Written by the owner thread, read by the test after join.
  int loopError = KETRA_OK;           // the first error a loop call returned
  std::string loopErrorWhere;
  bool lastErrorMismatch = false;     // ketra_get_last_error differed from a loop call's result
  std::vector<int> procedureSaw;      // what the failing calls returned
  std::mutex mutex;
  std::condition_variable changed;
  int handled = 0;                    // guarded by mutex: kFail messages the procedure ran

  bool WaitHandled(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kBound, [&] { return handled >= count; });
  }

  static std::int64_t Proc(void* self, std::uint32_t, std::uint32_t msg, std::uint64_t, std::int64_t) {
    auto* t = static_cast<LoopThread*>(self);
    if (msg != kFail) return 0;
    std::int64_t result = 0;
    switch (t->failing) {
      case Failing::SendToDeadHandle:
        t->procedureSaw.push_back(ketra_send_message(kNoWindow, kEcho, 0, 0, &result));
        break;
      case Failing::DestroyZero: t->procedureSaw.push_back(ketra_window_destroy(0)); break;
      case Failing::PostToBadThread:
        t->procedureSaw.push_back(ketra_post_thread_message(kNoThread, kEcho, 0, 0));
        break;
      case Failing::PostToDeadHandle: t->procedureSaw.push_back(ketra_post_message(kNoWindow, kEcho, 0, 0)); break;
      case Failing::FailThenSucceed:
        t->procedureSaw.push_back(ketra_window_destroy(0));
        // A direct call to its own window: succeeds, and queues nothing.
        t->procedureSaw.push_back(ketra_send_message(t->hwnd, kEcho, 0, 0, &result));
        break;
    }
    {
      const std::lock_guard lock(t->mutex);
      ++t->handled;
    }
    t->changed.notify_all();
    return kAnswer;
  }

  // False once a loop call failed: the loop ends, as a program's would.
  bool Check(int code, const char* where) {
    if (ketra_get_last_error() != code) lastErrorMismatch = true;
    if (code == KETRA_OK) return true;
    loopError = code;
    loopErrorWhere = where;
    return false;
  }

  // One turn of the loop; false when it ends.
  bool Turn(Loop loop) {
    ketra_message m = KETRA_MESSAGE_INIT;
    int found = 0;
    switch (loop) {
      case Loop::GetDispatch:
        if (!Check(ketra_get_message(&m, 0, 0, 0), "ketra_get_message")) return false;
        found = 1;
        break;
      case Loop::PeekRemove:
      case Loop::WaitPeek:
        if (loop == Loop::WaitPeek && !Check(ketra_wait_message(KETRA_INFINITE), "ketra_wait_message")) return false;
        if (!Check(ketra_peek_message(&m, 0, 0, 0, KETRA_PM_REMOVE, &found), "ketra_peek_message")) return false;
        if (found == 0 && loop == Loop::PeekRemove) {
          return Check(ketra_wait_message(KETRA_INFINITE), "ketra_wait_message");
        }
        break;
      case Loop::PeekNoRemove:
        if (!Check(ketra_peek_message(&m, 0, 0, 0, KETRA_PM_NOREMOVE, &found), "ketra_peek_message(NOREMOVE)")) {
          return false;
        }
        if (found == 0) return Check(ketra_wait_message(KETRA_INFINITE), "ketra_wait_message");
        if (!Check(ketra_peek_message(&m, 0, 0, 0, KETRA_PM_REMOVE, &found), "ketra_peek_message")) return false;
        break;
    }
    if (found == 0) return true;
    if (m.hwnd == 0 && m.msg == kStop) return false;
    return Check(ketra_dispatch_message(&m, nullptr), "ketra_dispatch_message");
  }

  void Run(Loop loop, std::promise<void>& started) {
    const int created = ketra_window_create(nullptr, nullptr, &Proc, this, 0, &hwnd);
    EXPECT_EQ(created, KETRA_OK) << ketra_strerror(created);
    threadId = ketra_current_thread_id();
    started.set_value();
    while (Turn(loop)) {
    }
    if (hwnd != 0) ketra_window_destroy(hwnd);
  }
};

TEST(MessageLoop, AProceduresFailedCallsNeverEndTheLoopOrBecomeItsError) {
  for (const Loop loop : {Loop::GetDispatch, Loop::PeekRemove, Loop::PeekNoRemove, Loop::WaitPeek}) {
    for (const Failing failing : {Failing::SendToDeadHandle, Failing::DestroyZero, Failing::PostToBadThread,
                                  Failing::PostToDeadHandle, Failing::FailThenSucceed}) {
      for (const Arrival arrival : {Arrival::SentFromThread, Arrival::SentFromProcess, Arrival::Posted}) {
        SCOPED_TRACE(std::string(Name(loop)) + " / " + Name(failing) + " / " + Name(arrival));
        LoopThread owner(failing);
        std::promise<void> started;
        std::thread thread([&] { owner.Run(loop, started); });
        ASSERT_EQ(started.get_future().wait_for(kBound), std::future_status::ready);

        switch (arrival) {
          case Arrival::SentFromThread: {
            std::int64_t result = 0;
            EXPECT_EQ(ketra_send_message_timeout(owner.hwnd, kFail, 0, 0, 30'000, &result), KETRA_OK);
            EXPECT_EQ(result, kAnswer);
            break;
          }
          case Arrival::SentFromProcess: EXPECT_EQ(SendFromAnotherProcess(owner.hwnd, kFail, kAnswer).exitCode, 0); break;
          case Arrival::Posted: EXPECT_EQ(ketra_post_message(owner.hwnd, kFail, 0, 0), KETRA_OK); break;
        }
        // Once the procedure has run, the loop must still take messages.
        EXPECT_TRUE(owner.WaitHandled(1)) << "the procedure did not get the message";
        std::int64_t result = 0;
        EXPECT_EQ(ketra_send_message_timeout(owner.hwnd, kFail, 0, 0, 30'000, &result), KETRA_OK)
            << "the loop ended after the procedure's failed call";
        // Fails only if the loop has ended already, which the checks below report.
        (void)ketra_post_thread_message(owner.threadId, kStop, 0, 0);
        Join(thread, "the owner's loop to end");

        EXPECT_EQ(owner.loopError, KETRA_OK) << owner.loopErrorWhere << " returned " << owner.loopError << " ("
                                             << ketra_strerror(owner.loopError) << ")";
        EXPECT_FALSE(owner.lastErrorMismatch) << "the last error after a loop call was not that call's result";
        ASSERT_FALSE(owner.procedureSaw.empty());
        const int expected = failing == Failing::PostToBadThread ? KETRA_ERROR_INVALID_THREAD_ID
                                                                 : KETRA_ERROR_INVALID_WINDOW_HANDLE;
        EXPECT_EQ(owner.procedureSaw.front(), expected) << "the procedure's call did not fail as planned";
        if (failing == Failing::FailThenSucceed) {
          EXPECT_EQ(owner.procedureSaw.at(1), KETRA_OK);
        }
      }
    }
  }
}

}  // namespace
}  // namespace ketra::test
