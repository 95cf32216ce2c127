// The per-thread queue across real threads: delivery order, sent-before-posted, quota, quit,
// waiting without polling, and senders that never hang on a window that goes away.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "runtime/base/types.h"
#include "runtime/queue/thread_queue.h"
#include "runtime/window/window_registry.h"
#include "runtime/window_messages.h"
#include "queue_waits.h"
#include "support/bounded_wait.h"
#include "window_fixture.h"

namespace ketra::test {
namespace {

using namespace std::chrono_literals;
// Derived ids run from kMsg up to kMsg + 9. All lie above WM_USER, so a procedure testing msg ==
// kMsg ignores the WM_DESTROY and WM_NCDESTROY that its window also receives.
constexpr rt::UINT kMsg = rt::WM_USER + 1;

class QueueTest : public ::testing::Test {};

// ranOn is a plain variable with no lock, which is sound because the send runs the procedure on
// this same thread, inside the call.
TEST_F(QueueTest, SendToOwnWindowIsADirectCall) {
  std::thread::id ranOn;
  const rt::HWND hwnd = Procedures::Create([&](rt::HWND, rt::UINT msg, rt::WPARAM w, rt::LPARAM l) {
    ranOn = std::this_thread::get_id();
    // The sum 40 + 2 shows that both parameters arrive and that the result comes back. Other
    // messages, such as those of the destruction below, get 0.
    return msg == kMsg ? static_cast<rt::LRESULT>(w) + l : 0;
  });
  ASSERT_NE(hwnd, 0u);
  EXPECT_EQ(rt::SendMessage(hwnd, kMsg, 40, 2), 42);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(rt::DestroyWindow(hwnd));
}

TEST_F(QueueTest, SendAcrossThreadsRunsOnTheOwnerAndReturnsItsResult) {
  std::atomic<rt::DWORD> ranOn{0};
  WindowThread owner([&](rt::HWND, rt::UINT msg, rt::WPARAM w, rt::LPARAM) {
    if (msg != kMsg) return rt::LRESULT{0};
    // Written on the owner thread and read on the test thread, hence the atomic.
    ranOn = rt::GetCurrentThreadId();
    return static_cast<rt::LRESULT>(w * 2);
  });
  // Each send blocks until its own result is back, so a result handed to the wrong send would show
  // at once: i = 7 must give 14 and i = 99 must give 198.
  for (rt::WPARAM i = 0; i < 100; ++i) EXPECT_EQ(rt::SendMessage(owner.hwnd(), kMsg, i, 0), static_cast<rt::LRESULT>(i * 2));
  EXPECT_EQ(ranOn.load(), owner.threadId());
}

// Only the owner thread touches seen while it runs; the test reads it after Stop(), so the vector
// needs no lock.
TEST_F(QueueTest, PostsAcrossThreadsArriveInOrder) {
  std::vector<rt::WPARAM> seen;
  std::latch done(1);
  WindowThread owner([&](rt::HWND, rt::UINT msg, rt::WPARAM w, rt::LPARAM) {
    if (msg == kMsg) {
      seen.push_back(w);
      // 999 is the last value posted. With in-order delivery, the latch opens only when the other
      // 999 posts have been handled.
      if (w == 999) done.count_down();
    }
    return 0;
  });
  // The owner may not have taken anything yet, so all 1000 posts may have to fit in the queue at
  // once. A refused post ends the test and prints its error code.
  for (rt::WPARAM i = 0; i < 1000; ++i) ASSERT_TRUE(rt::PostMessage(owner.hwnd(), kMsg, i, 0)) << rt::GetLastError();
  // Waiting for the last post before stopping keeps the count independent of what Stop() does with
  // messages still queued.
  WithinBound("the last of the posts", [&] { done.wait(); });
  owner.Stop();
  ASSERT_EQ(seen.size(), 1000u);
  for (rt::WPARAM i = 0; i < 1000; ++i) ASSERT_EQ(seen[i], i);
}

// WPARAM, LPARAM and LRESULT are pointer-sized: pointers handed between two threads of one process,
// posted or sent, and a pointer returned as a result, arrive whole (a stack address here has bits
// above the low 32).
TEST_F(QueueTest, PointersCrossThreadsWholeInParametersAndResults) {
  struct Payload {
    int value = 0;
  };
  // Declared before the owner, so these outlive the thread that is handed their addresses.
  Payload posted{41}, sent{42}, answered{43};
  static_assert(sizeof(rt::WPARAM) == sizeof(void*) && sizeof(rt::LPARAM) == sizeof(void*));
  // An address that fits in 32 bits would survive truncation, and the test would then pass without
  // proving anything.
  ASSERT_GT(reinterpret_cast<std::uintptr_t>(&posted), std::uintptr_t{0xFFFFFFFF}) << "the test needs a high address";
  // A promise can be set only once, so exactly one kMsg may reach the procedure; the send below
  // uses kMsg + 1 for that reason.
  std::promise<std::pair<const Payload*, const Payload*>> postedArrived;
  WindowThread owner([&](rt::HWND, rt::UINT msg, rt::WPARAM w, rt::LPARAM l) {
    if (msg == kMsg) postedArrived.set_value({reinterpret_cast<const Payload*>(w), reinterpret_cast<const Payload*>(l)});
    // Both parameters must match before the address of answered is returned. If either is cut
    // short, the result is 0 and the last expectation fails.
    if (msg == kMsg + 1 && reinterpret_cast<const Payload*>(w) == &sent && reinterpret_cast<const Payload*>(l) == &sent) {
      return reinterpret_cast<rt::LRESULT>(&answered);
    }
    return rt::LRESULT{0};
  });
  ASSERT_TRUE(rt::PostMessage(owner.hwnd(), kMsg, reinterpret_cast<rt::WPARAM>(&posted),
                              reinterpret_cast<rt::LPARAM>(&posted)));
  auto arrived = postedArrived.get_future();
  // A bounded wait before get() turns a lost post into a failure instead of a hang.
  ASSERT_EQ(arrived.wait_for(kGenerous), std::future_status::ready);
  const auto [w, l] = arrived.get();
  EXPECT_EQ(w, &posted);
  EXPECT_EQ(l, &posted);
  EXPECT_EQ(w->value, 41);
  const rt::LRESULT result = rt::SendMessage(owner.hwnd(), kMsg + 1, reinterpret_cast<rt::WPARAM>(&sent),
                                             reinterpret_cast<rt::LPARAM>(&sent));
  EXPECT_EQ(reinterpret_cast<const Payload*>(result), &answered);
}

// The procedure runs inside PeekMessage on this thread, so order is filled by one thread only. The
// post is made before the send, so plain arrival order would give "posted" first; the test demands
// the reverse.
TEST_F(QueueTest, OnePeekRunsPendingSendsBeforeReturningAPostedMessage) {
  std::vector<std::string> order;
  const rt::HWND hwnd = Procedures::Create([&](rt::HWND, rt::UINT msg, rt::WPARAM, rt::LPARAM) {
    if (msg == kMsg) order.push_back("sent");
    return 0;
  });
  rt::MSG msg;
  ASSERT_TRUE(rt::PostMessage(hwnd, kMsg + 1, 0, 0));
  std::thread sender2([&] { rt::SendMessage(hwnd, kMsg, 0, 0); });
  // Without this wait the peek could run before the send is queued and return the posted message
  // alone, making the order a matter of luck.
  AwaitASendQueuedWith(rt::GetCurrentThreadId());
  ASSERT_TRUE(rt::PeekMessage(&msg, 0, 0, 0, rt::PM_REMOVE));
  order.push_back("posted");
  Join(sender2, "the first sender's end");
  EXPECT_EQ(order, (std::vector<std::string>{"sent", "posted"}));
  // With nothing posted, a peek that only ran a send returns false.
  std::thread sender3([&] { rt::SendMessage(hwnd, kMsg, 0, 0); });
  WithinBound("the second send to be run", [&] {
    // Two entries are there already, so the third is the mark of the second send.
    while (order.size() < 3) {
      EXPECT_FALSE(rt::PeekMessage(&msg, 0, 0, 0, rt::PM_REMOVE));
      // The size is checked again because the peek just made may have run the send. Nothing more
      // would then arrive, and WaitMessage would sleep until the bound expires.
      if (order.size() < 3) rt::WaitMessage();
    }
  });
  Join(sender3, "the second sender's end");
  EXPECT_TRUE(rt::DestroyWindow(hwnd));
}

// This thread takes nothing until the poster has ended, so the queue really fills. With a quota of
// N, N posts succeed and the next is refused; taking one makes room for exactly one more, so 7
// goes in and 8 does not.
TEST_F(QueueTest, AFullQueueRefusesPostsWithTheQuotaErrorUntilOneIsTaken) {
  const rt::HWND hwnd = Procedures::Create([](rt::HWND, rt::UINT, rt::WPARAM, rt::LPARAM) { return 0; });
  std::thread poster([hwnd] {
    // A failed ASSERT inside the lambda leaves only the lambda, so the poster ends and the test
    // goes on to join it.
    for (std::size_t i = 0; i < rt::kPostedQuota; ++i) ASSERT_TRUE(rt::PostMessage(hwnd, kMsg, 0, 0));
    EXPECT_FALSE(rt::PostMessage(hwnd, kMsg, 0, 0));
    // The error is read on the thread whose post failed, before that thread makes another call.
    EXPECT_EQ(rt::GetLastError(), rt::ERROR_NOT_ENOUGH_QUOTA);
  });
  Join(poster, "the poster's end");
  rt::MSG msg;
  ASSERT_TRUE(rt::PeekMessage(&msg, 0, 0, 0, rt::PM_REMOVE));
  EXPECT_TRUE(rt::PostMessage(hwnd, kMsg, 7, 0));
  EXPECT_FALSE(rt::PostMessage(hwnd, kMsg, 8, 0));
  EXPECT_EQ(rt::GetLastError(), rt::ERROR_NOT_ENOUGH_QUOTA);
  // The drain finds the quota again: N - 1 of the first posts plus the one with wParam 7. The
  // failing peek that ends the loop must leave msg as it was for the check on 7 to hold.
  std::size_t taken = 0;
  while (rt::PeekMessage(&msg, 0, 0, 0, rt::PM_REMOVE)) ++taken;
  EXPECT_EQ(taken, rt::kPostedQuota);
  EXPECT_EQ(msg.wParam, 7u);  // the last one taken is the one posted after room was made
  EXPECT_TRUE(rt::DestroyWindow(hwnd));
}

// Quit is held apart from the posted messages. The two calls merge into one WM_QUIT carrying the
// later code, 4, and it comes out after kMsg 2 even though that was posted after both calls. The
// next peek returns false, which ends the loop.
TEST_F(QueueTest, QuitComesAfterEveryPostedMessageAndOnlyOnce) {
  const rt::HWND hwnd = Procedures::Create([](rt::HWND, rt::UINT, rt::WPARAM, rt::LPARAM) { return 0; });
  ASSERT_TRUE(rt::PostMessage(hwnd, kMsg, 1, 0));
  rt::PostQuitMessage(3);
  rt::PostQuitMessage(4);
  ASSERT_TRUE(rt::PostMessage(hwnd, kMsg, 2, 0));
  std::vector<std::pair<rt::UINT, rt::WPARAM>> got;
  rt::MSG msg;
  while (rt::PeekMessage(&msg, 0, 0, 0, rt::PM_REMOVE)) got.emplace_back(msg.message, msg.wParam);
  EXPECT_EQ(got, (std::vector<std::pair<rt::UINT, rt::WPARAM>>{{kMsg, 1}, {kMsg, 2}, {rt::WM_QUIT, 4}}));
  // A WM_QUIT posted like any message is taken in order, not held back.
  ASSERT_TRUE(rt::PostMessage(hwnd, rt::WM_QUIT, 9, 0));
  ASSERT_TRUE(rt::PostMessage(hwnd, kMsg, 5, 0));
  ASSERT_TRUE(rt::PeekMessage(&msg, 0, 0, 0, rt::PM_REMOVE));
  EXPECT_EQ(msg.message, rt::WM_QUIT);
  // The window handle shows that this is the posted WM_QUIT, taken ahead of the kMsg queued behind
  // it.
  EXPECT_EQ(msg.hwnd, hwnd);
  ASSERT_TRUE(rt::PeekMessage(&msg, 0, 0, 0, rt::PM_REMOVE));
  EXPECT_EQ(msg.wParam, 5u);
  EXPECT_TRUE(rt::DestroyWindow(hwnd));
}

// The steps depend on each other: a's message is looked at and left, b's is taken past it, and a's
// is then still there to be refused by one range and taken by another.
TEST_F(QueueTest, NoRemovePeekLeavesTheMessageAndFiltersSelect) {
  const rt::HWND a = Procedures::Create([](rt::HWND, rt::UINT, rt::WPARAM, rt::LPARAM) { return 0; });
  const rt::HWND b = Procedures::Create([](rt::HWND, rt::UINT, rt::WPARAM, rt::LPARAM) { return 0; });
  ASSERT_TRUE(rt::PostMessage(a, kMsg, 1, 0));
  ASSERT_TRUE(rt::PostMessage(b, kMsg + 5, 2, 0));
  rt::MSG msg;
  ASSERT_TRUE(rt::PeekMessage(&msg, 0, 0, 0, rt::PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 1u);
  // The window filter skips a's older message, so the second post comes out first.
  ASSERT_TRUE(rt::PeekMessage(&msg, b, 0, 0, rt::PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  // Only a's kMsg is left, just below the range kMsg + 1 to kMsg + 9. The bounds are inclusive, as
  // the next peek shows with kMsg given for both.
  EXPECT_FALSE(rt::PeekMessage(&msg, 0, kMsg + 1, kMsg + 9, rt::PM_REMOVE));
  ASSERT_TRUE(rt::PeekMessage(&msg, 0, kMsg, kMsg, rt::PM_REMOVE));
  EXPECT_EQ(msg.hwnd, a);
  EXPECT_TRUE(rt::DestroyWindow(a));
  EXPECT_TRUE(rt::DestroyWindow(b));
}

// WaitMessage must sleep through a message it has seen already, and wake for a new post or send.
TEST_F(QueueTest, WaitMessageWakesOnlyForSomethingNew) {
  for (const bool bySend : {false, true}) {
    SCOPED_TRACE(bySend ? "woken by a send" : "woken by a post");
    std::atomic<bool> delivered{false};
    // Set just before the new post or send, so an owner that wakes and finds it false was woken by
    // nothing new.
    std::atomic<bool> newArrived{false};
    std::promise<std::pair<rt::HWND, rt::DWORD>> created;
    std::atomic<bool> wokeTooEarly{false};
    std::thread owner([&] {
      const rt::HWND h = Procedures::Create([&](rt::HWND, rt::UINT msg, rt::WPARAM, rt::LPARAM) {
        if (msg == kMsg + 1) delivered = true;
        return 0;
      });
      rt::PostMessage(h, kMsg, 0, 0);
      rt::MSG msg;
      rt::PeekMessage(&msg, 0, 0, 0, rt::PM_NOREMOVE);  // seen, left in the queue
      // The handle is handed over only after the peek has marked the message as seen; from here on
      // the owner has just WaitMessage ahead of it.
      created.set_value({h, rt::GetCurrentThreadId()});
      rt::WaitMessage();
      wokeTooEarly = !newArrived.load();
      // In the post case the old kMsg comes out first and leaves delivered false; the loop then
      // goes round again for kMsg + 1, whose dispatch sets it.
      while (!delivered && !bySend) {
        if (!rt::PeekMessage(&msg, 0, 0, 0, rt::PM_REMOVE)) {
          rt::WaitMessage();
          continue;
        }
        rt::DispatchMessage(&msg);
      }
      // In the send case nothing needs dispatching, since the peek itself runs the procedure.
      // PM_NOREMOVE keeps the old message queued, and delivered is checked again before sleeping
      // because that peek may have run the only send.
      while (bySend && !delivered) {
        rt::PeekMessage(&msg, 0, 0, 0, rt::PM_NOREMOVE);
        if (!delivered) rt::WaitMessage();
      }
      rt::DestroyWindow(h);
    });
    const auto [hwnd, tid] = Await(created.get_future(), "the owner's window");
    // The owner has gone to sleep in WaitMessage with the seen message still queued.
    AwaitOwnerAsleep(*QueueOf(tid));
    newArrived = true;
    if (bySend) {
      rt::SendMessage(hwnd, kMsg + 1, 0, 0);
    } else {
      ASSERT_TRUE(rt::PostMessage(hwnd, kMsg + 1, 0, 0));
    }
    Join(owner, "the owner's end");
    EXPECT_FALSE(wokeTooEarly.load());
    EXPECT_TRUE(delivered.load());
  }
}

TEST_F(QueueTest, ThreadMessagesHaveNoWindowAndUnknownThreadsAreRefused) {
  std::promise<rt::MSG> got;
  std::promise<rt::DWORD> tidPromise;
  std::thread receiver([&] {
    rt::MSG msg;
    rt::PeekMessage(&msg, 0, 0, 0, rt::PM_NOREMOVE);  // makes the queue
    // The id is published after the peek, so the queue exists before anyone posts to it.
    tidPromise.set_value(rt::GetCurrentThreadId());
    while (!rt::PeekMessage(&msg, 0, 0, 0, rt::PM_REMOVE)) rt::WaitMessage();
    got.set_value(msg);
  });
  const rt::DWORD tid = Await(tidPromise.get_future(), "the receiver's queue");
  ASSERT_TRUE(rt::PostThreadMessage(tid, kMsg, 11, -1));
  const rt::MSG msg = Await(got.get_future(), "the thread message");
  Join(receiver, "the receiver's end");
  EXPECT_EQ(msg.hwnd, 0u);
  EXPECT_EQ(msg.message, kMsg);
  EXPECT_EQ(msg.wParam, 11u);
  EXPECT_EQ(msg.lParam, -1);
  // With no window there is no procedure to call, so the dispatch yields 0.
  EXPECT_EQ(rt::DispatchMessage(&msg), 0);
  EXPECT_FALSE(rt::PostThreadMessage(tid, kMsg, 0, 0));  // its thread has ended
  EXPECT_EQ(rt::GetLastError(), rt::ERROR_INVALID_THREAD_ID);
}

// Each thread is often blocked in its own send when the other's arrives, so a waiting sender must
// still run sends addressed to its windows. If it did not, both would wait forever and the bound
// below would expire.
TEST_F(QueueTest, TwoThreadsSendingToEachOtherBothComplete) {
  std::atomic<rt::HWND> windows[2]{};
  std::atomic<rt::DWORD> threads[2]{};
  std::atomic<int> answered[2]{};
  std::latch bothReady(2);
  std::latch bothDone(2);
  auto body = [&](int me) {
    windows[me] = Procedures::Create([me](rt::HWND, rt::UINT, rt::WPARAM, rt::LPARAM) { return me + 1; });
    threads[me] = rt::GetCurrentThreadId();
    // Neither side may read the other's handle until both windows have been created and stored.
    bothReady.arrive_and_wait();
    for (int i = 0; i < 200; ++i) {
      // Window 0 answers 1 and window 1 answers 2. Side 0 sends to window 1 and expects 2 - 0 = 2;
      // side 1 sends to window 0 and expects 2 - 1 = 1.
      if (rt::SendMessage(windows[1 - me].load(), kMsg, 0, 0) == 2 - me) ++answered[me];
    }
    bothDone.count_down();
    RunMessageLoop();  // keep answering the other side until told to quit
  };
  std::thread a(body, 0), b(body, 1);
  // Quit is posted only when both sides have finished sending; ending one loop earlier could take
  // away a window the other still needs.
  WithinBound("both sides' sends", [&] { bothDone.wait(); });
  rt::PostThreadMessage(threads[0].load(), rt::WM_QUIT, 0, 0);
  rt::PostThreadMessage(threads[1].load(), rt::WM_QUIT, 0, 0);
  Join(a, "the first side's end");
  Join(b, "the second side's end");
  EXPECT_EQ(answered[0].load(), 200);
  EXPECT_EQ(answered[1].load(), 200);
}

TEST_F(QueueTest, ADestroyedWindowRefusesEverythingAndItsHandleIsNotReused) {
  const rt::HWND hwnd = Procedures::Create([](rt::HWND, rt::UINT, rt::WPARAM, rt::LPARAM) { return 5; });
  ASSERT_TRUE(rt::IsWindow(hwnd));
  ASSERT_TRUE(rt::PostMessage(hwnd, kMsg, 0, 0));
  ASSERT_TRUE(rt::DestroyWindow(hwnd));
  EXPECT_FALSE(rt::IsWindow(hwnd));
  EXPECT_FALSE(rt::PostMessage(hwnd, kMsg, 0, 0));
  EXPECT_EQ(rt::GetLastError(), rt::ERROR_INVALID_WINDOW_HANDLE);
  // The procedure would have answered 5, so 0 shows that it was not run.
  EXPECT_EQ(rt::SendMessage(hwnd, kMsg, 0, 0), 0);
  EXPECT_EQ(rt::GetLastError(), rt::ERROR_INVALID_WINDOW_HANDLE);
  rt::MSG msg;
  EXPECT_FALSE(rt::PeekMessage(&msg, 0, 0, 0, rt::PM_REMOVE));  // its queued message went with it
  for (int i = 0; i < 50; ++i) {
    const rt::HWND next = Procedures::Create([](rt::HWND, rt::UINT, rt::WPARAM, rt::LPARAM) { return 0; });
    ASSERT_NE(next, 0u);
    EXPECT_NE(next, hwnd);
    EXPECT_NE(next, rt::HWND_BROADCAST);
    ASSERT_TRUE(rt::DestroyWindow(next));
  }
}

// The first DestroyWindow comes from the test thread, which does not own the window, so it is
// refused and the window stays.
TEST_F(QueueTest, OnlyTheOwnerMayDestroyAWindowAndTheDefaultProcedureClosesIt) {
  WindowThread owner([](rt::HWND h, rt::UINT m, rt::WPARAM w, rt::LPARAM l) { return rt::DefWindowProc(h, m, w, l); });
  EXPECT_FALSE(rt::DestroyWindow(owner.hwnd()));
  EXPECT_EQ(rt::GetLastError(), rt::ERROR_ACCESS_DENIED);
  EXPECT_TRUE(rt::IsWindow(owner.hwnd()));
  // The send runs DefWindowProc on the owner thread, where destroying is allowed, and returns only
  // afterwards, so the handle can be checked right away.
  EXPECT_EQ(rt::SendMessage(owner.hwnd(), rt::WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(rt::IsWindow(owner.hwnd()));
}

TEST_F(QueueTest, ReplacingTheProcedureReturnsTheOldOneAndDestructionGoesToTheNewOne) {
  std::vector<rt::UINT> lastMessages;
  const rt::HWND hwnd = Procedures::Create([&](rt::HWND, rt::UINT m, rt::WPARAM, rt::LPARAM) {
    lastMessages.push_back(m);
    return 0;
  });
  const rt::LONG_PTR original = rt::GetWindowLong(hwnd, rt::GWL_WNDPROC);
  ASSERT_NE(original, 0);
  // The starting procedure must differ from DefWindowProc, or the swap below would change nothing.
  EXPECT_NE(original, reinterpret_cast<rt::LONG_PTR>(&rt::DefWindowProc));
  EXPECT_EQ(rt::SetWindowLong(hwnd, rt::GWL_WNDPROC, reinterpret_cast<rt::LONG_PTR>(&rt::DefWindowProc)), original);
  EXPECT_EQ(rt::GetWindowLong(hwnd, rt::GWL_WNDPROC), reinterpret_cast<rt::LONG_PTR>(&rt::DefWindowProc));
  ASSERT_TRUE(rt::DestroyWindow(hwnd));
  EXPECT_TRUE(lastMessages.empty());  // WM_DESTROY and WM_NCDESTROY went to DefWindowProc
  EXPECT_EQ(rt::GetWindowLong(hwnd, rt::GWL_WNDPROC), 0);
  EXPECT_EQ(rt::GetLastError(), rt::ERROR_INVALID_WINDOW_HANDLE);
}

// Both messages arrive before DestroyWindow returns, with no pumping. The exact comparison also
// requires that the procedure records nothing earlier in the window's life.
TEST_F(QueueTest, DestructionSendsDestroyThenNcDestroyToTheProcedure) {
  std::vector<rt::UINT> seen;
  const rt::HWND hwnd = Procedures::Create([&](rt::HWND, rt::UINT m, rt::WPARAM, rt::LPARAM) {
    seen.push_back(m);
    return 0;
  });
  ASSERT_TRUE(rt::DestroyWindow(hwnd));
  EXPECT_EQ(seen, (std::vector<rt::UINT>{rt::WM_DESTROY, rt::WM_NCDESTROY}));
}

// The platform destroys the windows of a thread that ends: their procedures get WM_DESTROY and
// then WM_NCDESTROY on that thread, and the handle is gone for everyone.
TEST_F(QueueTest, AThreadThatEndsDestroysItsWindowsOnItsOwnThread) {
  struct Seen {
    rt::UINT msg;
    rt::DWORD threadId;
  };
  std::vector<Seen> seen;  // written by the owner thread, read after it is joined
  rt::HWND hwnd = 0;
  rt::DWORD ownerTid = 0;
  std::thread owner([&] {
    ownerTid = rt::GetCurrentThreadId();
    // The thread function returns with the window still alive, leaving its destruction to the end
    // of the thread.
    hwnd = Procedures::Create([&](rt::HWND, rt::UINT m, rt::WPARAM, rt::LPARAM) {
      seen.push_back({m, rt::GetCurrentThreadId()});
      return 0;
    });
  });
  Join(owner, "the owner's end");
  ASSERT_NE(hwnd, 0u);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].msg, rt::WM_DESTROY);
  EXPECT_EQ(seen[1].msg, rt::WM_NCDESTROY);
  for (const Seen& s : seen) EXPECT_EQ(s.threadId, ownerTid);
  EXPECT_FALSE(rt::IsWindow(hwnd));
  EXPECT_FALSE(rt::PostMessage(hwnd, kMsg, 0, 0));
  EXPECT_EQ(rt::GetLastError(), rt::ERROR_INVALID_WINDOW_HANDLE);
}

// A receiver that does not pump: the send gives up at its time-out and the message is withdrawn.
TEST_F(QueueTest, ASendThatTimesOutIsNeverDelivered) {
  std::atomic<int> delivered{0};
  std::latch release(1);
  std::promise<rt::HWND> created;
  std::thread owner([&] {
    const rt::HWND h = Procedures::Create([&](rt::HWND, rt::UINT m, rt::WPARAM, rt::LPARAM) {
      // Counts only kMsg, so the messages of the later destruction do not disturb the expected 0.
      if (m == kMsg) ++delivered;
      return 0;
    });
    created.set_value(h);
    release.wait();  // stuck: no pumping
    // Once released, the owner does pump. A peek runs pending sends, so a message that had not
    // been withdrawn would be delivered and counted here.
    rt::MSG msg;
    while (rt::PeekMessage(&msg, 0, 0, 0, rt::PM_REMOVE)) rt::DispatchMessage(&msg);
    rt::DestroyWindow(h);
  });
  const rt::HWND hwnd = Await(created.get_future(), "the owner's window");
  // Taken before the call, so the measured time covers the whole 100 ms wait and cannot come out
  // shorter.
  const auto start = std::chrono::steady_clock::now();
  rt::LRESULT result = 0;
  EXPECT_FALSE(rt::SendMessageTimeout(hwnd, kMsg, 0, 0, rt::SMTO_NORMAL, 100, &result));
  EXPECT_EQ(rt::GetLastError(), rt::ERROR_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  release.count_down();
  Join(owner, "the owner's end");
  EXPECT_EQ(delivered.load(), 0);
}

// A sender waiting on a window that goes away is released with a failure, never left hanging.
TEST_F(QueueTest, APendingSendFailsWhenItsWindowOrThreadGoesAway) {
  for (const bool threadEnds : {false, true}) {
    SCOPED_TRACE(threadEnds ? "owner thread ends" : "window destroyed");
    std::promise<std::pair<rt::HWND, rt::DWORD>> created;
    std::latch senderWaiting(1);
    std::thread owner([&] {
      const rt::HWND h = Procedures::Create([](rt::HWND, rt::UINT, rt::WPARAM, rt::LPARAM) { return 1; });
      created.set_value({h, rt::GetCurrentThreadId()});
      senderWaiting.wait();
      if (!threadEnds) rt::DestroyWindow(h);
      // Ending the thread closes its queue, with the send still in it.
    });
    const auto [hwnd, ownerTid] = Await(created.get_future(), "the owner's window");
    // Both start with values the expectations reject, so a sender that stored nothing could not
    // pass.
    std::atomic<bool> ok{true};
    std::atomic<rt::DWORD> error{0};
    // Copied into the lambda: clang before 16 cannot capture a structured binding.
    std::thread sender([&, target = hwnd] {
      rt::LRESULT r = 0;
      // With no time limit, only the loss of the window can release this call; a time-out cannot
      // stand in for it.
      ok = rt::SendMessageTimeout(target, kMsg, 0, 0, rt::SMTO_NORMAL, rt::INFINITE, &r);
      error = rt::GetLastError();
    });
    // The owner is held at the latch until the send is in its queue. Otherwise the window could be
    // gone first, and the send would be refused at the start with the same error, leaving the
    // pending case untested.
    AwaitASendQueuedWith(ownerTid);
    senderWaiting.count_down();
    Join(sender, "the failed send");  // a hang here is the fault
    Join(owner, "the owner's end");
    EXPECT_FALSE(ok.load());
    EXPECT_EQ(error.load(), rt::ERROR_INVALID_WINDOW_HANDLE);
  }
}

}  // namespace
}  // namespace ketra::test
