// GetQueueStatus: the kinds waiting now (high word) and those new since the last look (low word),
// told without delivering a pending send; and PeekMessage's PM_QS_* choice of kinds.
#include <ketra/winmsg.h>

#include <poll.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "support/bounded_wait.h"
#include "support/child_process.h"
#include "test_window.h"
#include "winmsg_child.h"

namespace ketra::test {
namespace {

constexpr UINT kDouble = WM_APP + 10;  // answers wParam * 2

constexpr DWORD Now(UINT kinds) { return kinds << 16; }  // the high word: waiting now
constexpr DWORD New(UINT kinds) { return kinds; }        // the low word: new since the last look

// Waits until the calling thread's queue descriptor is readable: something has arrived.
void AwaitQueue(const char* what) {
  int fd = -1;
  ASSERT_EQ(ketra_queue_fd(&fd), 0);
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, static_cast<int>(kGenerous.count())), 1) << what;
}

constexpr UINT kPostKinds = QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;

TEST(WinMsgQueueStatus, TellsAPendingSendWithoutDeliveringIt) {
  std::atomic<int> handled{0};
  TestWindow w([&](HWND, UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
    if (msg != kDouble) return 0;
    ++handled;
    return static_cast<LRESULT>(wParam * 2);
  });
  EXPECT_EQ(GetQueueStatus(QS_ALLINPUT | QS_ALLPOSTMESSAGE), 0u) << "nothing waits yet";

  LRESULT answer = 0;
  std::thread sender([&] { answer = SendMessage(w.hwnd(), kDouble, 21, 0); });
  AwaitQueue("the send to arrive");
  struct Look {
    const char* what;
    UINT flags;
    DWORD status;
  };
  const Look looks[] = {
      {"the send, new", QS_SENDMESSAGE, Now(QS_SENDMESSAGE) | New(QS_SENDMESSAGE)},
      {"the send, told already", QS_SENDMESSAGE, Now(QS_SENDMESSAGE)},
      {"kinds not asked for are not told", QS_TIMER | kPostKinds, 0},
      {"QS_ALLINPUT holds sends", QS_ALLINPUT, Now(QS_SENDMESSAGE)},
  };
  for (const Look& look : looks) EXPECT_EQ(GetQueueStatus(look.flags), look.status) << look.what;
  EXPECT_EQ(handled.load(), 0) << "GetQueueStatus ran the procedure";

  ASSERT_TRUE(PostMessage(w.hwnd(), kDouble, 1, 0));
  EXPECT_EQ(GetQueueStatus(QS_ALLINPUT | QS_ALLPOSTMESSAGE),
            Now(kPostKinds | QS_SENDMESSAGE) | New(kPostKinds));
  EXPECT_EQ(GetQueueStatus(QS_ALLPOSTMESSAGE), Now(QS_ALLPOSTMESSAGE)) << "told by the call before";

  // Sent messages only: the send runs, the post stays; the post passed over no longer shows as
  // QS_POSTMESSAGE, but still as QS_ALLPOSTMESSAGE.
  MSG msg{};
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_SENDMESSAGE));
  Join(sender, "the sender's answer");
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(GetQueueStatus(QS_ALLINPUT | QS_ALLPOSTMESSAGE), Now(QS_ALLPOSTMESSAGE));

  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE));
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_EQ(GetQueueStatus(QS_ALLINPUT | QS_ALLPOSTMESSAGE), 0u);
}

TEST(WinMsgQueueStatus, AQuitRequestCountsAsPosted) {
  TestWindow w([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  PostQuitMessage(4);
  EXPECT_EQ(GetQueueStatus(kPostKinds), Now(kPostKinds) | New(kPostKinds));
  MSG msg{};
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.wParam, 4u);
  EXPECT_EQ(GetQueueStatus(kPostKinds), 0u);
}

TEST(WinMsgQueueStatus, TellsATimerDueUntilItIsKilled) {
  TestWindow w([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  ASSERT_EQ(SetTimer(w.hwnd(), 5, 10, nullptr), 5u);
  AwaitQueue("the timer to come due");
  EXPECT_EQ(GetQueueStatus(QS_TIMER), Now(QS_TIMER) | New(QS_TIMER));
  EXPECT_EQ(GetQueueStatus(QS_TIMER), Now(QS_TIMER)) << "told already";
  EXPECT_EQ(GetQueueStatus(kPostKinds | QS_SENDMESSAGE), 0u);
  ASSERT_TRUE(KillTimer(w.hwnd(), 5));
  EXPECT_EQ(GetQueueStatus(QS_TIMER), 0u);
}

TEST(WinMsgQueueStatus, RefusesAFlagThatIsNoKind) {
  SetLastError(0);
  EXPECT_EQ(GetQueueStatus(0x10000u), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

// A send from another process waits on a socket, not in the queue: it shows all the same, and
// stays undelivered until the thread peeks.
TEST(WinMsgQueueStatus, TellsASendFromAnotherProcessWithoutDeliveringIt) {
  std::atomic<int> handled{0};
  TestWindow w([&](HWND, UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
    if (msg != kDouble) return 0;
    ++handled;
    return static_cast<LRESULT>(wParam * 2);
  });
  int fd = -1;
  ASSERT_EQ(ketra_queue_fd(&fd), 0);  // made before the child can connect
  const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(w.hwnd()));
  ChildProcess child("/proc/self/exe",
                     {kSendFromChild, std::to_string(handle), std::to_string(kDouble), "8", "16",
                      std::to_string(kGenerous.count())},
                     {}, ChildStderr::kShared);
  AwaitQueue("the child's send to arrive");
  EXPECT_EQ(GetQueueStatus(QS_SENDMESSAGE), Now(QS_SENDMESSAGE) | New(QS_SENDMESSAGE));
  EXPECT_EQ(GetQueueStatus(QS_SENDMESSAGE), Now(QS_SENDMESSAGE));
  EXPECT_EQ(handled.load(), 0) << "GetQueueStatus ran the procedure";
  while (handled.load() == 0) {
    AwaitQueue("the rest of the child's send");
    MSG msg{};
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  }
  EXPECT_EQ(child.WaitForExit(In(kGenerous)), 0) << "the child got its answer, 16";
}

}  // namespace
}  // namespace ketra::test
