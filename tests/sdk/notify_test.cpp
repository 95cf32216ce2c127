// ketra_send_notify_message against real threads and processes: the calling thread's own window
// runs it at once; another thread's or process's window gets it later, the caller having returned
// before that window's owner even looked at its queue.
#include <ketra/ketra.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "owner_thread.h"
#include "send_from_child.h"
#include "support/bounded_wait.h"

namespace ketra::test {
namespace {

constexpr std::uint32_t kMsg = KETRA_WM_USER + 40;
constexpr std::uint32_t kNoWindow = 4'000'000'000u;  // never handed out in a fresh folder

// A window of the calling thread, destroyed with the object.
class OwnWindow {
 public:
  OwnWindow() {
    const int created = ketra_window_create(nullptr, nullptr, &Recorder::Proc, &recorder_, 0, &hwnd_);
    EXPECT_EQ(created, KETRA_OK) << ketra_strerror(created);
  }
  ~OwnWindow() {
    if (hwnd_ != 0) ketra_window_destroy(hwnd_);
  }
  OwnWindow(const OwnWindow&) = delete;
  OwnWindow& operator=(const OwnWindow&) = delete;
  std::uint32_t hwnd() const { return hwnd_; }
  Recorder& recorder() { return recorder_; }

 private:
  Recorder recorder_;
  std::uint32_t hwnd_ = 0;
};

std::vector<std::uint64_t> WparamsOf(Recorder& recorder, std::uint32_t msg) {
  std::vector<std::uint64_t> out;
  for (const Recorder::Seen& s : recorder.All()) {
    if (s.msg == msg) out.push_back(s.wparam);
  }
  return out;
}

TEST(Notify, ToAWindowOfTheCallingThreadTheProcedureRunsBeforeItReturns) {
  OwnWindow own;
  ASSERT_NE(own.hwnd(), 0u);
  ASSERT_EQ(ketra_send_notify_message(own.hwnd(), kMsg, 5, 6), KETRA_OK);
  const auto seen = own.recorder().All();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].msg, kMsg);
  EXPECT_EQ(seen[0].wparam, 5u);
  EXPECT_EQ(seen[0].lparam, 6);
  EXPECT_EQ(seen[0].threadId, ketra_current_thread_id());
}

// The owner does not take messages until released: a notification that waited for its procedure
// would never return (the bound fails the test). Once released, the owner runs it on its own
// thread, before a message posted ahead of it, as it does every sent message.
TEST(Notify, ToAnotherThreadItReturnsAtOnceAndIsDeliveredAsASentMessage) {
  OwnerThread owner(0, /*stalled=*/true);
  ASSERT_EQ(ketra_post_message(owner.hwnd(), kMsg, 1, 0), KETRA_OK);
  const int notified = WithinBound("the notification's return while its receiver takes no messages",
                                   [&] { return ketra_send_notify_message(owner.hwnd(), kMsg, 2, 0); });
  ASSERT_EQ(notified, KETRA_OK) << ketra_strerror(notified);
  EXPECT_EQ(owner.recorder().Count(kMsg), 0u);
  owner.Release();
  ASSERT_TRUE(owner.recorder().WaitFor(kMsg, 2));
  EXPECT_EQ(WparamsOf(owner.recorder(), kMsg), (std::vector<std::uint64_t>{2, 1})) << "the sent one goes first";
  for (const Recorder::Seen& s : owner.recorder().All()) EXPECT_EQ(s.threadId, owner.threadId());
}

// From another process: the client exits having notified a window whose owner takes nothing
// until later, and the owner then runs them in order. Followed by a send, the notifications
// still come first.
TEST(Notify, FromAnotherProcessItReturnsWithoutWaitingAndKeepsTheOrderOfSends) {
  OwnerThread stalled(0, /*stalled=*/true);
  EXPECT_EQ(NotifyFromAnotherProcess(stalled.hwnd(), kMsg, 3, /*thenSend=*/false).exitCode, 0);
  EXPECT_EQ(stalled.recorder().Count(kMsg), 0u);
  stalled.Release();
  ASSERT_TRUE(stalled.recorder().WaitFor(kMsg, 3));
  EXPECT_EQ(WparamsOf(stalled.recorder(), kMsg), (std::vector<std::uint64_t>{1, 2, 3}));
  for (const Recorder::Seen& s : stalled.recorder().All()) EXPECT_EQ(s.threadId, stalled.threadId());

  OwnerThread owner;
  EXPECT_EQ(NotifyFromAnotherProcess(owner.hwnd(), kMsg, 20, /*thenSend=*/true).exitCode, 0);
  const auto seen = owner.recorder().All();
  ASSERT_EQ(seen.size(), 21u);
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(seen[i].msg, kMsg);
    EXPECT_EQ(seen[i].wparam, i + 1);
  }
  EXPECT_EQ(seen[20].msg, kMsg + 1) << "the send comes after the notifications written before it";
}

// An owner that takes nothing fills its connection: the notifying process is then refused with a
// time-out (after KETRA_POST_TIMEOUT_MS), never held. Released, the owner runs what was written,
// in order.
TEST(Notify, AReceiverThatTakesNothingBoundsTheSenderLikeAPost) {
  OwnerThread stalled(0, /*stalled=*/true);
  EXPECT_EQ(NotifyFromAnotherProcess(stalled.hwnd(), kMsg, 0, /*thenSend=*/false).exitCode, 0);
  stalled.Release();
  // The first ones are surely whole on the connection, and come in the order written.
  ASSERT_TRUE(stalled.recorder().WaitFor(kMsg, 2));
  const auto wparams = WparamsOf(stalled.recorder(), kMsg);
  for (std::size_t i = 0; i < wparams.size(); ++i) EXPECT_EQ(wparams[i], i + 1);
}

TEST(Notify, AWindowThatIsGoneIsRefused) {
  std::uint32_t destroyed = 0;
  {
    OwnWindow own;
    destroyed = own.hwnd();
  }
  struct Case {
    const char* what;
    std::uint32_t hwnd;
  };
  for (const Case& c : {Case{"a destroyed window of this process", destroyed}, Case{"no window at all", kNoWindow},
                        Case{"handle 0", 0}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ketra_send_notify_message(c.hwnd, kMsg, 0, 0), KETRA_ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(ketra_get_last_error(), KETRA_ERROR_INVALID_WINDOW_HANDLE);
  }
}

// A data message's lparam points into the caller's memory: it cannot outlive the call.
TEST(Notify, ADataMessageIsOnlySentToAnotherThread) {
  OwnerThread owner;
  for (const std::uint32_t hwnd : {owner.hwnd(), std::uint32_t{KETRA_HWND_BROADCAST}}) {
    SCOPED_TRACE(hwnd);
    EXPECT_EQ(ketra_send_notify_message(hwnd, KETRA_WM_COPYDATA, 0, 0), KETRA_ERROR_MESSAGE_SYNC_ONLY);
  }
  // What did go through reaches the owner; the refused ones never did.
  ASSERT_EQ(ketra_send_notify_message(owner.hwnd(), kMsg, 0, 0), KETRA_OK);
  ASSERT_TRUE(owner.recorder().WaitFor(kMsg, 1));
  EXPECT_EQ(owner.recorder().Count(KETRA_WM_COPYDATA), 0u);
}

// The broadcast runs the calling thread's own window at once and leaves the others' messages
// queued, returning while another owner takes none.
TEST(Notify, ToEveryWindowWithoutWaitingForAny) {
  OwnWindow own;
  OwnerThread stalled(0, /*stalled=*/true);
  const int notified = WithinBound("the broadcast notification's return",
                                   [&] { return ketra_send_notify_message(KETRA_HWND_BROADCAST, kMsg, 9, 0); });
  ASSERT_EQ(notified, KETRA_OK) << ketra_strerror(notified);
  EXPECT_EQ(own.recorder().Count(kMsg), 1u);
  EXPECT_EQ(stalled.recorder().Count(kMsg), 0u);
  stalled.Release();
  ASSERT_TRUE(stalled.recorder().WaitFor(kMsg, 1));
  EXPECT_EQ(WparamsOf(stalled.recorder(), kMsg), std::vector<std::uint64_t>{9});
}

}  // namespace
}  // namespace ketra::test
