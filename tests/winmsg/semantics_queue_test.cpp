// What a ported program relies on from a thread's queue, through <ketra/winmsg.h> alone: posts in
// order and whole, sent messages run before a posted one is returned, the quota, WM_QUIT last and
// once, peek filters, thread messages, and WaitMessage waking only for something new.
#include <ketra/winmsg.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <latch>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "semantics_window.h"
#include "support/bounded_wait.h"

namespace ketra::test {
namespace {

constexpr UINT kMsg = WM_USER + 1;
// PeekMessage's filter for the thread's own messages, those posted to no window.
const HWND kThreadMessages = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

LRESULT Ignore(HWND, UINT, WPARAM, LPARAM) { return 0; }

TEST(SemanticsQueue, PostsAcrossThreadsArriveInOrder) {
  std::vector<WPARAM> seen;
  std::latch done(1);
  WindowThread owner([&](HWND, UINT msg, WPARAM w, LPARAM) {
    if (msg == kMsg) {
      seen.push_back(w);
      if (w == 999) done.count_down();
    }
    return LRESULT{0};
  });
  for (WPARAM i = 0; i < 1000; ++i) ASSERT_TRUE(PostMessage(owner.hwnd(), kMsg, i, 0)) << GetLastError();
  WithinBound("the last of the posts", [&] { done.wait(); });
  owner.Stop();
  ASSERT_EQ(seen.size(), 1000u);
  for (WPARAM i = 0; i < 1000; ++i) ASSERT_EQ(seen[i], i);
}

// WPARAM, LPARAM and LRESULT carry pointers between two threads of one process, posted or sent,
// and a pointer returned as a result, whole (a stack address here has bits above the low 32).
TEST(SemanticsQueue, PointersCrossThreadsWholeInParametersAndResults) {
  struct Payload {
    int value = 0;
  };
  Payload posted{41}, sent{42}, answered{43};
  static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*));
  ASSERT_GT(reinterpret_cast<std::uintptr_t>(&posted), std::uintptr_t{0xFFFFFFFF}) << "the test needs a high address";
  std::promise<std::pair<const Payload*, const Payload*>> postedArrived;
  WindowThread owner([&](HWND, UINT msg, WPARAM w, LPARAM l) {
    if (msg == kMsg) postedArrived.set_value({reinterpret_cast<const Payload*>(w), reinterpret_cast<const Payload*>(l)});
    if (msg == kMsg + 1 && reinterpret_cast<const Payload*>(w) == &sent && reinterpret_cast<const Payload*>(l) == &sent) {
      return reinterpret_cast<LRESULT>(&answered);
    }
    return LRESULT{0};
  });
  ASSERT_TRUE(
      PostMessage(owner.hwnd(), kMsg, reinterpret_cast<WPARAM>(&posted), reinterpret_cast<LPARAM>(&posted)));
  const auto [w, l] = Await(postedArrived.get_future(), "the posted pointers");
  EXPECT_EQ(w, &posted);
  EXPECT_EQ(l, &posted);
  EXPECT_EQ(w->value, 41);
  const LRESULT result =
      SendMessage(owner.hwnd(), kMsg + 1, reinterpret_cast<WPARAM>(&sent), reinterpret_cast<LPARAM>(&sent));
  EXPECT_EQ(reinterpret_cast<const Payload*>(result), &answered);
}

TEST(SemanticsQueue, OnePeekRunsPendingSendsBeforeReturningAPostedMessage) {
  std::vector<std::string> order;
  const HWND hwnd = SemanticsWindows::Create([&](HWND, UINT msg, WPARAM, LPARAM) {
    if (msg == kMsg) order.push_back("sent");
    return LRESULT{0};
  });
  ASSERT_NE(hwnd, nullptr) << GetLastError();
  MSG msg;
  ASSERT_TRUE(PostMessage(hwnd, kMsg + 1, 0, 0));
  std::thread sender2([&] { SendMessage(hwnd, kMsg, 0, 0); });
  AwaitASendWaiting();
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  order.push_back("posted");
  Join(sender2, "the first sender's end");
  EXPECT_EQ(order, (std::vector<std::string>{"sent", "posted"}));
  // With nothing posted, a peek that only ran a send returns FALSE.
  std::thread sender3([&] { SendMessage(hwnd, kMsg, 0, 0); });
  WithinBound("the second send to be run", [&] {
    while (order.size() < 3) {
      EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
      if (order.size() < 3) WaitMessage();
    }
  });
  Join(sender3, "the second sender's end");
  EXPECT_TRUE(DestroyWindow(hwnd));
}

// The quota is the documented one; the post after it is refused until a message is taken.
TEST(SemanticsQueue, AFullQueueRefusesPostsWithTheQuotaErrorUntilOneIsTaken) {
  const HWND hwnd = SemanticsWindows::Create(&Ignore);
  ASSERT_NE(hwnd, nullptr) << GetLastError();
  constexpr std::size_t kQuota = KETRA_QUEUE_QUOTA;
  std::thread poster([hwnd] {
    for (std::size_t i = 0; i < kQuota; ++i) ASSERT_TRUE(PostMessage(hwnd, kMsg, 0, 0)) << i;
    EXPECT_FALSE(PostMessage(hwnd, kMsg, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
  });
  Join(poster, "the poster's end");
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(PostMessage(hwnd, kMsg, 7, 0));
  EXPECT_FALSE(PostMessage(hwnd, kMsg, 8, 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
  std::size_t taken = 0;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ++taken;
  EXPECT_EQ(taken, kQuota);
  EXPECT_EQ(msg.wParam, 7u);  // the last one taken is the one posted after room was made
  EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST(SemanticsQueue, QuitComesAfterEveryPostedMessageAndOnlyOnce) {
  const HWND hwnd = SemanticsWindows::Create(&Ignore);
  ASSERT_NE(hwnd, nullptr) << GetLastError();
  ASSERT_TRUE(PostMessage(hwnd, kMsg, 1, 0));
  PostQuitMessage(3);
  PostQuitMessage(4);
  ASSERT_TRUE(PostMessage(hwnd, kMsg, 2, 0));
  std::vector<std::pair<UINT, WPARAM>> got;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) got.emplace_back(msg.message, msg.wParam);
  EXPECT_EQ(got, (std::vector<std::pair<UINT, WPARAM>>{{kMsg, 1}, {kMsg, 2}, {WM_QUIT, 4}}));
  // A WM_QUIT posted like any message is taken in order, not held back.
  ASSERT_TRUE(PostMessage(hwnd, WM_QUIT, 9, 0));
  ASSERT_TRUE(PostMessage(hwnd, kMsg, 5, 0));
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.hwnd, hwnd);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 5u);
  EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST(SemanticsQueue, NoRemovePeekLeavesTheMessageAndFiltersSelect) {
  const HWND a = SemanticsWindows::Create(&Ignore);
  const HWND b = SemanticsWindows::Create(&Ignore);
  ASSERT_NE(a, nullptr) << GetLastError();
  ASSERT_NE(b, nullptr) << GetLastError();
  ASSERT_TRUE(PostMessage(a, kMsg, 1, 0));
  ASSERT_TRUE(PostMessage(b, kMsg + 5, 2, 0));
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 1u);
  ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, kMsg + 1, kMsg + 9, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(&msg, nullptr, kMsg, kMsg, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, a);
  EXPECT_TRUE(DestroyWindow(a));
  EXPECT_TRUE(DestroyWindow(b));
}

TEST(SemanticsQueue, PostingToNoWindowQueuesAThreadMessageThatTheMinusOneFilterTakesAlone) {
  const HWND hwnd = SemanticsWindows::Create(&Ignore);
  ASSERT_NE(hwnd, nullptr) << GetLastError();
  ASSERT_TRUE(PostMessage(hwnd, kMsg, 1, 0));
  ASSERT_TRUE(PostMessage(nullptr, kMsg, 2, 0)) << GetLastError();

  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, kThreadMessages, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_FALSE(PeekMessage(&msg, kThreadMessages, 0, 0, PM_REMOVE)) << "only thread messages";
  // The window's message waited, untouched, for a filter that takes it.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, hwnd);
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST(SemanticsQueue, ThreadMessagesHaveNoWindowAndUnknownThreadsAreRefused) {
  std::promise<MSG> got;
  std::promise<DWORD> tidPromise;
  std::thread receiver([&] {
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    tidPromise.set_value(GetCurrentThreadId());
    while (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) WaitMessage();
    got.set_value(msg);
  });
  const DWORD tid = Await(tidPromise.get_future(), "the receiver's queue");
  ASSERT_TRUE(PostThreadMessage(tid, kMsg, 11, -1));
  const MSG msg = Await(got.get_future(), "the thread message");
  Join(receiver, "the receiver's end");
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.message, kMsg);
  EXPECT_EQ(msg.wParam, 11u);
  EXPECT_EQ(msg.lParam, -1);
  EXPECT_EQ(DispatchMessage(&msg), 0);
  EXPECT_FALSE(PostThreadMessage(tid, kMsg, 0, 0));  // its thread has ended
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

// WaitMessage sleeps through a message it has seen already, and wakes for a new post or send.
TEST(SemanticsQueue, WaitMessageWakesOnlyForSomethingNew) {
  for (const bool bySend : {false, true}) {
    SCOPED_TRACE(bySend ? "woken by a send" : "woken by a post");
    std::atomic<bool> delivered{false};
    std::atomic<bool> newArrived{false};
    std::atomic<bool> wokeTooEarly{false};
    std::promise<HWND> created;
    std::thread owner([&] {
      const HWND h = SemanticsWindows::Create([&](HWND, UINT msg, WPARAM, LPARAM) {
        if (msg == kMsg + 1) delivered = true;
        return LRESULT{0};
      });
      PostMessage(h, kMsg, 0, 0);
      MSG msg;
      PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);  // seen, left in the queue
      created.set_value(h);
      WaitMessage();
      wokeTooEarly = !newArrived.load();
      while (!delivered && !bySend) {
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
          WaitMessage();
          continue;
        }
        DispatchMessage(&msg);
      }
      while (bySend && !delivered) {
        PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
        if (!delivered) WaitMessage();
      }
      DestroyWindow(h);
    });
    const HWND hwnd = Await(created.get_future(), "the owner's window");
    ASSERT_NE(hwnd, nullptr);
    newArrived = true;
    if (bySend) {
      SendMessage(hwnd, kMsg + 1, 0, 0);
    } else {
      ASSERT_TRUE(PostMessage(hwnd, kMsg + 1, 0, 0));
    }
    Join(owner, "the owner's end");
    EXPECT_FALSE(wokeTooEarly.load());
    EXPECT_TRUE(delivered.load());
  }
}

TEST(SemanticsQueue, WaitMessageReturnsForAPostFromAnotherThread) {
  MSG msg;
  PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists and nothing is new
  const DWORD self = GetCurrentThreadId();
  std::thread poster([self] { PostThreadMessage(self, kMsg, 0, 0); });
  EXPECT_TRUE(WithinBound("the post to end the wait", [] { return WaitMessage(); }));
  Join(poster, "the poster's end");
  EXPECT_TRUE(PeekMessage(&msg, kThreadMessages, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, kMsg);
}

}  // namespace
}  // namespace ketra::test
