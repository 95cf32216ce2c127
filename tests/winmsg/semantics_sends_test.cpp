// What a ported program relies on from sent messages, through <ketra/winmsg.h> alone: a direct
// call on the owner's own thread, the owner's thread for everyone else, two threads sending to
// each other, time-outs that withdraw the message, senders released when the window goes,
// SMTO_BLOCK, the send flags, a send to a thread stuck in a procedure, and message-only windows
// left out of broadcasts and listings.
#include <ketra/winmsg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "semantics_window.h"
#include "support/bounded_wait.h"

namespace ketra::test {
namespace {

using namespace std::chrono_literals;
constexpr UINT kMsg = WM_USER + 1;

LRESULT Ignore(HWND, UINT, WPARAM, LPARAM) { return 0; }

TEST(SemanticsSends, SendToOwnWindowIsADirectCall) {
  std::thread::id ranOn;
  const HWND hwnd = SemanticsWindows::Create([&](HWND, UINT msg, WPARAM w, LPARAM l) {
    ranOn = std::this_thread::get_id();
    return msg == kMsg ? static_cast<LRESULT>(w) + l : LRESULT{0};
  });
  ASSERT_NE(hwnd, nullptr) << GetLastError();
  EXPECT_EQ(SendMessage(hwnd, kMsg, 40, 2), 42);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST(SemanticsSends, SendAcrossThreadsRunsOnTheOwnerAndReturnsItsResult) {
  std::atomic<DWORD> ranOn{0};
  WindowThread owner([&](HWND, UINT msg, WPARAM w, LPARAM) {
    if (msg != kMsg) return LRESULT{0};
    ranOn = GetCurrentThreadId();
    return static_cast<LRESULT>(w * 2);
  });
  ASSERT_NE(owner.hwnd(), nullptr);
  for (WPARAM i = 0; i < 100; ++i) EXPECT_EQ(SendMessage(owner.hwnd(), kMsg, i, 0), static_cast<LRESULT>(i * 2));
  EXPECT_EQ(ranOn.load(), owner.threadId());
  EXPECT_EQ(GetWindowThreadProcessId(owner.hwnd(), nullptr), owner.threadId());
}

TEST(SemanticsSends, TwoThreadsSendingToEachOtherBothComplete) {
  std::atomic<HWND> windows[2]{};
  std::atomic<DWORD> threads[2]{};
  std::atomic<int> answered[2]{};
  std::latch bothReady(2);
  std::latch bothDone(2);
  auto body = [&](int me) {
    windows[me] = SemanticsWindows::Create([me](HWND, UINT, WPARAM, LPARAM) { return LRESULT{me + 1}; });
    threads[me] = GetCurrentThreadId();
    bothReady.arrive_and_wait();
    for (int i = 0; i < 200; ++i) {
      if (SendMessage(windows[1 - me].load(), kMsg, 0, 0) == 2 - me) ++answered[me];
    }
    bothDone.count_down();
    RunMessageLoop();  // keep answering the other side until told to quit
  };
  std::thread a(body, 0), b(body, 1);
  WithinBound("both sides' sends", [&] { bothDone.wait(); });
  PostThreadMessage(threads[0].load(), WM_QUIT, 0, 0);
  PostThreadMessage(threads[1].load(), WM_QUIT, 0, 0);
  Join(a, "the first side's end");
  Join(b, "the second side's end");
  EXPECT_EQ(answered[0].load(), 200);
  EXPECT_EQ(answered[1].load(), 200);
}

// A receiver that does not pump: the send gives up at its time-out and the message is withdrawn.
// (The elapsed time is only bounded below: the send must not give up early.)
TEST(SemanticsSends, ASendThatTimesOutIsNeverDelivered) {
  std::atomic<int> delivered{0};
  std::latch release(1);
  std::promise<HWND> created;
  std::thread owner([&] {
    const HWND h = SemanticsWindows::Create([&](HWND, UINT m, WPARAM, LPARAM) {
      if (m == kMsg) ++delivered;
      return LRESULT{0};
    });
    created.set_value(h);
    release.wait();  // stuck: no pumping
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    DestroyWindow(h);
  });
  const HWND hwnd = Await(created.get_future(), "the owner's window");
  ASSERT_NE(hwnd, nullptr);
  const auto start = std::chrono::steady_clock::now();
  DWORD_PTR result = 0;
  EXPECT_FALSE(SendMessageTimeout(hwnd, kMsg, 0, 0, SMTO_NORMAL, 100, &result));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  release.count_down();
  Join(owner, "the owner's end");
  EXPECT_EQ(delivered.load(), 0);
}

// A sender waiting on a window that goes away is released with a failure, never left hanging.
// The owner sees the send wait in its own queue (without running it) before it goes.
TEST(SemanticsSends, APendingSendFailsWhenItsWindowOrThreadGoesAway) {
  for (const bool threadEnds : {false, true}) {
    SCOPED_TRACE(threadEnds ? "owner thread ends" : "window destroyed");
    std::promise<HWND> created;
    std::thread owner([&] {
      const HWND h = SemanticsWindows::Create([](HWND, UINT, WPARAM, LPARAM) { return LRESULT{1}; });
      created.set_value(h);
      if (h == nullptr) return;
      AwaitASendWaiting();
      if (!threadEnds) DestroyWindow(h);
      // Ending the thread closes its queue, with the send still in it.
    });
    const HWND hwnd = Await(created.get_future(), "the owner's window");
    std::atomic<BOOL> ok{TRUE};
    std::atomic<DWORD> error{0};
    std::thread sender([&] {
      DWORD_PTR r = 0;
      ok = static_cast<BOOL>(SendMessageTimeout(hwnd, kMsg, 0, 0, SMTO_NORMAL, INFINITE, &r));
      error = GetLastError();
    });
    Join(sender, "the failed send");  // a hang here is the fault
    Join(owner, "the owner's end");
    ASSERT_NE(hwnd, nullptr);
    EXPECT_FALSE(ok.load());
    EXPECT_EQ(error.load(), ERROR_INVALID_WINDOW_HANDLE);
  }
}

// Thread A sends to B's window; B's procedure sends back to A's window while A waits. With
// SMTO_NORMAL A runs that nested send (its procedure is re-entered); with SMTO_BLOCK it does not,
// the nested send times out, and the withdrawn message never reaches A's procedure afterwards.
TEST(SemanticsSends, SmtoBlockKeepsTheCallersProceduresFromBeingReEntered) {
  struct Case {
    UINT flags;
    bool reEntered;
  };
  for (const Case c : {Case{SMTO_NORMAL, true}, Case{SMTO_BLOCK, false}}) {
    SCOPED_TRACE(c.flags == SMTO_BLOCK ? "SMTO_BLOCK" : "SMTO_NORMAL");
    std::atomic<int> callerRuns{0};
    const HWND caller = SemanticsWindows::Create([&](HWND, UINT msg, WPARAM, LPARAM) {
      if (msg == kMsg + 1) ++callerRuns;
      return LRESULT{0};
    });
    ASSERT_NE(caller, nullptr) << GetLastError();
    std::atomic<bool> nestedOk{false};
    std::atomic<DWORD> nestedError{0};
    WindowThread callee([&](HWND, UINT msg, WPARAM, LPARAM) {
      if (msg != kMsg) return LRESULT{0};
      DWORD_PTR ignored = 0;
      nestedOk = SendMessageTimeout(caller, kMsg + 1, 0, 0, SMTO_NORMAL, 300, &ignored) != 0;
      nestedError = GetLastError();
      return LRESULT{7};
    });
    DWORD_PTR result = 0;
    ASSERT_TRUE(SendMessageTimeout(callee.hwnd(), kMsg, 0, 0, c.flags, INFINITE, &result));
    EXPECT_EQ(result, 7u);
    EXPECT_EQ(callerRuns.load(), c.reEntered ? 1 : 0);
    EXPECT_EQ(nestedOk.load(), c.reEntered);
    if (!c.reEntered) {
      EXPECT_EQ(nestedError.load(), ERROR_TIMEOUT);
    }
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(callerRuns.load(), c.reEntered ? 1 : 0) << "a withdrawn send was delivered late";
    EXPECT_TRUE(DestroyWindow(caller));
  }
}

TEST(SemanticsSends, UnknownSendFlagsAreRefusedNotIgnored) {
  WindowThread callee(&Ignore);
  ASSERT_NE(callee.hwnd(), nullptr);
  DWORD_PTR result = 0;
  for (const UINT unknown : {0x4u, 0x10u, 0x100u}) {
    EXPECT_FALSE(SendMessageTimeout(callee.hwnd(), kMsg, 0, 0, unknown, 1000, &result)) << unknown;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << unknown;
  }
  // Known flags, those that change nothing here among them.
  for (const UINT known : {SMTO_ABORTIFHUNG, SMTO_NOTIMEOUTIFNOTHUNG, SMTO_ERRORONEXIT}) {
    EXPECT_TRUE(SendMessageTimeout(callee.hwnd(), kMsg, 0, 0, known, 10'000, &result)) << known;
  }
}

// Without SMTO_ABORTIFHUNG a send to a thread stuck in a procedure is merely queued: it runs once
// the owner looks at its queue again. The stuck procedure itself sees the send wait (without
// running it) before it returns.
TEST(SemanticsSends, WithoutAbortIfHungASendWaitsForTheBlockedThread) {
  constexpr UINT kHold = WM_USER + 60;
  constexpr UINT kProbe = WM_USER + 61;
  std::mutex mu;
  std::condition_variable changed;
  bool held = false;  // guarded by mu
  std::atomic<int> probes{0};
  WindowThread owner([&](HWND, UINT msg, WPARAM w, LPARAM) {
    if (msg == kProbe) {
      ++probes;
      return static_cast<LRESULT>(w);
    }
    if (msg == kHold) {
      {
        std::lock_guard lock(mu);
        held = true;
      }
      changed.notify_all();
      AwaitASendWaiting();
      EXPECT_EQ(probes.load(), 0) << "the send ran inside another procedure";
    }
    return LRESULT{0};
  });
  ASSERT_NE(owner.hwnd(), nullptr);
  ASSERT_TRUE(PostMessage(owner.hwnd(), kHold, 0, 0));
  {
    std::unique_lock lock(mu);
    WithinBound("the owner to block in its procedure", [&] { changed.wait(lock, [&] { return held; }); });
  }
  auto sending = std::async(std::launch::async, [&] {
    DWORD_PTR result = 0;
    const bool sent = SendMessageTimeout(owner.hwnd(), kProbe, 3, 0, SMTO_NORMAL, INFINITE, &result) != 0;
    return std::make_pair(sent, result);
  });
  const auto [sent, result] = Await(std::move(sending), "the send once the owner looks again");
  EXPECT_TRUE(sent);
  EXPECT_EQ(result, 3u);
  EXPECT_EQ(probes.load(), 1);
}

// Broadcasts (SendMessageTimeout to HWND_BROADCAST) and EnumWindows leave message-only windows out; by its
// handle a message-only window is an ordinary window, from this thread and from another.
TEST(SemanticsSends, AMessageOnlyWindowIsReachedByHandleButNotByBroadcastsOrListings) {
  std::atomic<int> ordinaryGot{0}, messageOnlyGot{0};
  const HWND ordinary = SemanticsWindows::Create([&](HWND, UINT msg, WPARAM, LPARAM) {
    if (msg == kMsg) ++ordinaryGot;
    return LRESULT{0};
  });
  const HWND messageOnly = SemanticsWindows::Create(
      [&](HWND, UINT msg, WPARAM, LPARAM) {
        if (msg == kMsg) ++messageOnlyGot;
        return LRESULT{5};
      },
      /*messageOnly=*/true);
  ASSERT_NE(ordinary, nullptr) << GetLastError();
  ASSERT_NE(messageOnly, nullptr) << GetLastError();

  DWORD_PTR ignored = 0;
  ASSERT_TRUE(SendMessageTimeout(HWND_BROADCAST, kMsg, 0, 0, SMTO_NORMAL, 5000, &ignored)) << GetLastError();
  EXPECT_EQ(ordinaryGot.load(), 1);
  EXPECT_EQ(messageOnlyGot.load(), 0);
  std::vector<HWND> listed;
  ASSERT_TRUE(EnumWindows(
      [](HWND hwnd, LPARAM lParam) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&listed)))
      << GetLastError();
  EXPECT_TRUE(std::find(listed.begin(), listed.end(), ordinary) != listed.end());
  EXPECT_TRUE(std::find(listed.begin(), listed.end(), messageOnly) == listed.end());

  EXPECT_TRUE(IsWindow(messageOnly));
  EXPECT_EQ(SendMessage(messageOnly, kMsg, 0, 0), 5);
  std::atomic<LRESULT> fromElsewhere{0};
  std::thread sender([&] { fromElsewhere = SendMessage(messageOnly, kMsg, 0, 0); });
  MSG msg;
  // The peek runs the send; wait only if it has not come yet.
  WithinBound("the other thread's send to be run", [&] {
    while (messageOnlyGot.load() < 2) {
      if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE) && messageOnlyGot.load() < 2) WaitMessage();
    }
  });
  Join(sender, "the sender's end");
  EXPECT_EQ(fromElsewhere.load(), 5);
  EXPECT_TRUE(DestroyWindow(messageOnly));
  EXPECT_TRUE(DestroyWindow(ordinary));
}

}  // namespace
}  // namespace ketra::test
