// Answering a sent message early through the C API: the sender is released while the procedure
// still runs (another thread, another process), the procedure's later return value is ignored,
// and a procedure that was not sent its message by another thread or process can release nobody.
#include <gtest/gtest.h>

#include <ketra/ketra.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "owner_thread.h"
#include "send_from_child.h"

namespace ketra::test {
namespace {

constexpr auto kBoundMs = static_cast<std::uint32_t>(std::chrono::milliseconds(kBound).count());
constexpr std::uint32_t kProbe = KETRA_WM_USER + 40;   // answer early with wparam, then maybe wait
constexpr std::uint32_t kDirect = KETRA_WM_USER + 41;  // send kProbe to the window itself, directly
constexpr std::int64_t kHoldGate = 1;                  // kProbe's lparam: wait for the gate after replying
constexpr std::int64_t kIgnored = 999;                 // what kProbe returns after it replied

// What one kProbe's procedure saw of itself.
struct Probe {
  int inSend = -1;
  std::uint32_t flagsBefore = 0xFFu;
  int replied = -1;
  std::uint32_t flagsAfter = 0xFFu;
  int repliedAgain = -1;
};

// A window on a thread of its own whose procedure answers kProbe early and records what it saw;
// with kHoldGate it then waits until the test opens the gate, so a test can see its sender
// released while it still runs.
class ReplyingOwner {
 public:
  // A procedure held at the gate lets the owner thread stop.
  ~ReplyingOwner() { OpenGate(); }

  std::uint32_t hwnd() const { return owner_.hwnd(); }

  void OpenGate() {
    std::lock_guard lock(mutex_);
    gateOpen_ = true;
    changed_.notify_all();
  }
  // Waits until the procedure is held at the gate; false at the bound.
  bool WaitHeld() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kBound, [this] { return held_; });
  }
  // Waits for the next `n` probes' records; fewer at the bound.
  std::vector<Probe> TakeProbes(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kBound, [&] { return probes_.size() >= n; });
    return std::exchange(probes_, {});
  }
  bool ProcedureReturned() {
    std::lock_guard lock(mutex_);
    return returned_;
  }

 private:
  static std::int64_t Proc(void* self, std::uint32_t hwnd, std::uint32_t msg, std::uint64_t wparam, std::int64_t lparam) {
    auto* owner = static_cast<ReplyingOwner*>(self);
    if (msg == kDirect) {
      std::int64_t result = 0;
      return ketra_send_message(hwnd, kProbe, wparam, 0, &result) == KETRA_OK ? result : -1;
    }
    if (msg != kProbe) return 0;
    Probe probe;
    probe.inSend = ketra_in_send_message(&probe.flagsBefore);
    if (ketra_reply_message(static_cast<std::int64_t>(wparam), &probe.replied) != KETRA_OK) probe.replied = -2;
    ketra_in_send_message(&probe.flagsAfter);
    ketra_reply_message(-1, &probe.repliedAgain);
    std::unique_lock lock(owner->mutex_);
    owner->probes_.push_back(probe);
    owner->returned_ = false;
    if (lparam == kHoldGate) {
      owner->held_ = true;
      owner->changed_.notify_all();
      owner->changed_.wait(lock, [owner] { return owner->gateOpen_; });
    }
    owner->returned_ = true;
    owner->changed_.notify_all();
    return probe.replied == 1 ? kIgnored : static_cast<std::int64_t>(wparam);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Probe> probes_;  // guarded by mutex_, like the flags below
  bool held_ = false;
  bool gateOpen_ = false;
  bool returned_ = false;
  OwnerThread owner_{&ReplyingOwner::Proc, this};  // last: stopped before what its procedure uses
};

void ExpectReleasedEarly(const Probe& probe) {
  EXPECT_EQ(probe.inSend, 1);
  EXPECT_EQ(probe.flagsBefore, KETRA_ISMEX_SEND);
  EXPECT_EQ(probe.replied, 1);
  EXPECT_EQ(probe.flagsAfter, KETRA_ISMEX_SEND | KETRA_ISMEX_REPLIED);
  EXPECT_EQ(probe.repliedAgain, 0) << "a message is answered once";
}

// A sender on another thread gets the early answer while the procedure is still held, and not
// the value the procedure returns later.
TEST(ReplyMessage, ReleasesASenderOnAnotherThreadWhileTheProcedureRuns) {
  ReplyingOwner owner;
  auto sent = std::async(std::launch::async, [&] {
    std::int64_t result = 0;
    const int error = ketra_send_message_timeout(owner.hwnd(), kProbe, 31, kHoldGate, kBoundMs, &result);
    return std::make_pair(error, result);
  });
  ASSERT_TRUE(owner.WaitHeld());
  ASSERT_EQ(sent.wait_for(kBound), std::future_status::ready) << "the sender was not released early";
  EXPECT_FALSE(owner.ProcedureReturned());
  const auto [error, result] = sent.get();
  EXPECT_EQ(error, KETRA_OK) << ketra_strerror(error);
  EXPECT_EQ(result, 31);
  owner.OpenGate();
  const auto probes = owner.TakeProbes(1);
  ASSERT_EQ(probes.size(), 1u);
  ExpectReleasedEarly(probes[0]);
}

// The same from another process: its REPLY goes out before the procedure returns.
TEST(ReplyMessage, ReleasesASenderInAnotherProcessWhileTheProcedureRuns) {
  ReplyingOwner owner;
  auto child = std::async(std::launch::async, [&] { return SendFromAnotherProcess(owner.hwnd(), kProbe, 57, 57, kHoldGate); });
  ASSERT_TRUE(owner.WaitHeld());
  ASSERT_EQ(child.wait_for(kBound), std::future_status::ready) << "the client process was not released early";
  EXPECT_FALSE(owner.ProcedureReturned());
  EXPECT_EQ(child.get().exitCode, 0) << "the client process did not get the early answer";
  owner.OpenGate();
  const auto probes = owner.TakeProbes(1);
  ASSERT_EQ(probes.size(), 1u);
  ExpectReleasedEarly(probes[0]);

  // The connection serves the next send as usual once the procedure has returned.
  EXPECT_EQ(SendFromAnotherProcess(owner.hwnd(), kProbe, 58, 58).exitCode, 0);
  ASSERT_EQ(owner.TakeProbes(1).size(), 1u);
}

// No sender to release: a direct call from the window's own thread (also inside a message sent by
// another thread) and a posted message see in_send 0 and replied 0, and their result is theirs.
TEST(ReplyMessage, ReleasesNobodyForADirectCallOrAPostedMessage) {
  ReplyingOwner owner;
  std::int64_t result = 0;
  ASSERT_EQ(ketra_send_message(owner.hwnd(), kDirect, 12, 0, &result), KETRA_OK);
  EXPECT_EQ(result, 12) << "the direct call's own return value is the answer";
  ASSERT_EQ(ketra_post_message(owner.hwnd(), kProbe, 13, 0), KETRA_OK);
  const auto probes = owner.TakeProbes(2);
  ASSERT_EQ(probes.size(), 2u);
  for (const Probe& probe : probes) {
    EXPECT_EQ(probe.inSend, 0);
    EXPECT_EQ(probe.flagsBefore, KETRA_ISMEX_NOSEND);
    EXPECT_EQ(probe.replied, 0);
    EXPECT_EQ(probe.flagsAfter, KETRA_ISMEX_NOSEND);
    EXPECT_EQ(probe.repliedAgain, 0);
  }
}

TEST(ReplyMessage, OutsideAnyProcedureReleasesNobody) {
  int replied = -1;
  EXPECT_EQ(ketra_reply_message(5, &replied), KETRA_OK);
  EXPECT_EQ(replied, 0);
  EXPECT_EQ(ketra_reply_message(5, nullptr), KETRA_OK);
  std::uint32_t flags = 0xFFu;
  EXPECT_EQ(ketra_in_send_message(&flags), 0);
  EXPECT_EQ(flags, KETRA_ISMEX_NOSEND);
  EXPECT_EQ(ketra_in_send_message(nullptr), 0);
}

// A monitor's record of a message answered early carries the early answer, not the return value.
TEST(ReplyMessage, MonitorRecordCarriesTheEarlyAnswer) {
  ReplyingOwner owner;
  ketra_monitor* opened = nullptr;
  ASSERT_EQ(ketra_monitor_open(owner.hwnd(), KETRA_INFINITE, &opened), KETRA_OK);
  const std::unique_ptr<ketra_monitor, decltype(&ketra_monitor_close)> monitor(opened, &ketra_monitor_close);
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (ketra_monitor_attached(monitor.get()) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::size_t none = 0;
    ASSERT_EQ(ketra_monitor_read(monitor.get(), 50, nullptr, 0, &none), KETRA_OK);
  }
  ASSERT_EQ(ketra_monitor_attached(monitor.get()), 1);

  std::int64_t result = 0;
  ASSERT_EQ(ketra_send_message_timeout(owner.hwnd(), kProbe, 71, 0, kBoundMs, &result), KETRA_OK);
  EXPECT_EQ(result, 71);
  ketra_monitor_record record = KETRA_MONITOR_RECORD_INIT;
  std::size_t count = 0;
  ASSERT_EQ(ketra_monitor_read(monitor.get(), kBoundMs, &record, 1, &count), KETRA_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(record.msg, kProbe);
  EXPECT_EQ(record.is_send, 1u);
  EXPECT_EQ(record.result, 71) << "the record must carry the answer the sender got";
}

}  // namespace
}  // namespace ketra::test
