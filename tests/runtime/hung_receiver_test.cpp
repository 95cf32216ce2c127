// SMTO_ABORTIFHUNG: a receiver whose thread has stopped looking at its queue (blocked in a
// procedure on a condition the test controls, or never pumping) fails such a send at once, the
// message never delivered; once it looks again, or while it sleeps waiting for messages, it is
// served. The threshold is lowered to 0 (hung as soon as it is not waiting), so that nothing here
// waits for time to pass: a send that is not aborted would wait for ever, and the bounded wait
// around it fails the test instead.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>

#include "queue_waits.h"
#include "runtime/queue/hung_watch.h"
#include "runtime/window_messages.h"
#include "support/bounded_wait.h"
#include "support/test_host_process.h"
#include "window_fixture.h"

namespace ketra::test {
namespace {

constexpr rt::UINT kHold = rt::WM_USER + 60;   // the procedure blocks until the gate opens
constexpr rt::UINT kProbe = rt::WM_USER + 61;  // counted, answered with wParam

// Sets the hung threshold for one test and puts the default back after it.
class HungThreshold {
 public:
  explicit HungThreshold(std::uint32_t ms) : previous_(rt::HungThresholdMs()) { rt::SetHungThresholdMs(ms); }
  ~HungThreshold() { rt::SetHungThresholdMs(previous_); }
  HungThreshold(const HungThreshold&) = delete;
  HungThreshold& operator=(const HungThreshold&) = delete;

 private:
  const std::uint32_t previous_;
};

// A procedure that holds its thread at a gate on kHold and counts kProbe.
class Gate {
 public:
  rt::LRESULT Proc(rt::UINT msg, rt::WPARAM wParam) {
    std::unique_lock lock(mu_);
    if (msg == kProbe) {
      ++probes_;
      return static_cast<rt::LRESULT>(wParam);
    }
    if (msg == kHold) {
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return open_; });
      held_ = false;
    }
    return 0;
  }
  void AwaitHeld() {
    std::unique_lock lock(mu_);
    WithinBound("the owner to block in its procedure", [&] { changed_.wait(lock, [this] { return held_; }); });
  }
  void Open() {
    std::lock_guard lock(mu_);
    open_ = true;
    changed_.notify_all();
  }
  int probes() {
    std::lock_guard lock(mu_);
    return probes_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  bool held_ = false;  // guarded by mu_, like the rest
  bool open_ = false;
  int probes_ = 0;
};

struct SendOutcome {
  bool sent = false;
  rt::DWORD error = 0;
  rt::LRESULT result = 0;
};

// Sends kProbe from a thread of its own with no time-out, so that only the hung check can end it
// early; the bounded wait fails the test if it does not return.
SendOutcome SendWithoutTimeOut(rt::HWND hwnd, rt::UINT flags, rt::WPARAM wParam, const std::string& what) {
  auto sending = std::async(std::launch::async, [=] {
    SendOutcome outcome;
    outcome.sent = rt::SendMessageTimeout(hwnd, kProbe, wParam, 0, flags, rt::INFINITE, &outcome.result);
    outcome.error = outcome.sent ? 0 : rt::GetLastError();
    return outcome;
  });
  return Await(std::move(sending), what);
}

TEST(HungReceiver, AnotherThreadBlockedInItsProcedureFailsTheSendAtOnce) {
  const HungThreshold threshold(0);
  Gate gate;
  WindowThread owner([&](rt::HWND, rt::UINT msg, rt::WPARAM w, rt::LPARAM) { return gate.Proc(msg, w); });
  const auto queue = QueueOf(owner.threadId());
  ASSERT_NE(queue, nullptr);
  ASSERT_TRUE(rt::PostMessage(owner.hwnd(), kHold, 0, 0));
  gate.AwaitHeld();

  const SendOutcome hung = SendWithoutTimeOut(owner.hwnd(), rt::SMTO_ABORTIFHUNG, 1, "the send to a hung thread");
  EXPECT_FALSE(hung.sent);
  EXPECT_EQ(hung.error, rt::ERROR_TIMEOUT);

  // Asleep in its wait for messages it is not hung, threshold 0 or not.
  const std::uint32_t sleeps = queue->BlockingWaits();
  gate.Open();
  AwaitOwnerAsleep(*queue, sleeps);
  const SendOutcome served = SendWithoutTimeOut(owner.hwnd(), rt::SMTO_ABORTIFHUNG, 2, "the send to a waiting thread");
  EXPECT_TRUE(served.sent) << served.error;
  EXPECT_EQ(served.result, 2);
  EXPECT_EQ(gate.probes(), 1) << "the aborted message must never be delivered";
}

// Without the flag the same send is merely queued: it runs once the owner looks again.
TEST(HungReceiver, WithoutTheFlagASendWaitsForTheBlockedThread) {
  const HungThreshold threshold(0);
  Gate gate;
  WindowThread owner([&](rt::HWND, rt::UINT msg, rt::WPARAM w, rt::LPARAM) { return gate.Proc(msg, w); });
  ASSERT_TRUE(rt::PostMessage(owner.hwnd(), kHold, 0, 0));
  gate.AwaitHeld();
  auto sending = std::async(std::launch::async, [&] {
    SendOutcome outcome;
    outcome.sent = rt::SendMessageTimeout(owner.hwnd(), kProbe, 3, 0, rt::SMTO_NORMAL, rt::INFINITE, &outcome.result);
    return outcome;
  });
  AwaitASendQueuedWith(owner.threadId());
  gate.Open();
  const SendOutcome outcome = Await(std::move(sending), "the send once the owner looks again");
  EXPECT_TRUE(outcome.sent);
  EXPECT_EQ(outcome.result, 3);
}

// Across processes the owning process's post service answers for its thread: a host that never
// pumps is hung, and the message never reaches it; a host that pumps is served.
TEST(HungReceiver, AnotherProcessThatNeverPumpsFailsTheSendAtOnce) {
  TestHost stalled({"--stall", "--hung-ms", "0"});
  const SendOutcome hung = SendWithoutTimeOut(stalled.hwnd(0), rt::SMTO_ABORTIFHUNG, 4, "the send to a hung process");
  EXPECT_FALSE(hung.sent);
  EXPECT_EQ(hung.error, rt::ERROR_TIMEOUT);

  TestHost pumping({"--result", "9"});
  const SendOutcome served = SendWithoutTimeOut(pumping.hwnd(0), rt::SMTO_ABORTIFHUNG, 5, "the send to a pumping process");
  EXPECT_TRUE(served.sent) << served.error;
  EXPECT_EQ(served.result, 9);
  EXPECT_TRUE(pumping.Saw("got " + std::to_string(pumping.hwnd(0)) + " " + std::to_string(kProbe) + " 5 0"));
}

}  // namespace
}  // namespace ketra::test
