// Timers across real threads: WM_TIMER every period until killed, after the posts that wait, at
// most once however late the thread is; a pending one taken back when its timer is killed, set
// again or its window destroyed; callbacks run by DispatchMessage; other threads refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

#include "runtime/timers.h"
#include "runtime/window_messages.h"
#include "support/bounded_wait.h"
#include "window_fixture.h"

namespace ketra::test {
namespace {

using namespace std::chrono_literals;
constexpr rt::UINT kStart = rt::WM_USER + 1;
constexpr rt::UINT kMsg = rt::WM_USER + 2;
constexpr rt::UINT kFarAheadMs = 3600 * 1000;

rt::HWND QuietWindow() {
  return Procedures::Create([](rt::HWND, rt::UINT, rt::WPARAM, rt::LPARAM) { return 0; });
}

// On the window's thread: returns once a WM_TIMER of the window is pending, leaving it there.
// WaitMessage wakes when a timer comes due, so this sleeps rather than spins.
void AwaitPendingTimer(rt::HWND hwnd) {
  WithinBound("a timer to come due", [hwnd] {
    rt::MSG msg;
    while (!rt::PeekMessage(&msg, hwnd, rt::WM_TIMER, rt::WM_TIMER, rt::PM_NOREMOVE)) rt::WaitMessage();
  });
}

// On the calling thread, until `done`: takes messages and dispatches them, as a program's loop.
template <class Done>
void PumpUntil(const char* what, Done done) {
  WithinBound(what, [&] {
    rt::MSG msg;
    while (!done()) {
      while (rt::PeekMessage(&msg, 0, 0, 0, rt::PM_REMOVE)) rt::DispatchMessage(&msg);
      if (!done()) rt::WaitMessage();
    }
  });
}

TEST(TimerTest, AWindowGetsWmTimerEveryPeriodUntilTheTimerIsKilled) {
  std::atomic<int> first{0}, second{0};
  std::latch secondFiredThrice(1);
  WindowThread owner([&](rt::HWND hwnd, rt::UINT msg, rt::WPARAM w, rt::LPARAM l) -> rt::LRESULT {
    if (msg == kStart) return static_cast<rt::LRESULT>(rt::SetTimer(hwnd, 42, 10, nullptr));
    if (msg != rt::WM_TIMER) return 0;
    EXPECT_EQ(l, 0);  // no callback
    if (w == 42 && ++first == 3) {
      EXPECT_TRUE(rt::KillTimer(hwnd, 42));
      EXPECT_EQ(rt::SetTimer(hwnd, 43, 10, nullptr), 43u);
    }
    if (w == 43 && ++second == 3) {
      EXPECT_TRUE(rt::KillTimer(hwnd, 43));
      secondFiredThrice.count_down();
    }
    return 0;
  });
  EXPECT_EQ(rt::SendMessage(owner.hwnd(), kStart, 0, 0), 42);
  WithinBound("three periods of each timer", [&] { secondFiredThrice.wait(); });
  // Three periods of the second timer went by after the first was killed: it fired no more.
  EXPECT_EQ(first.load(), 3);
}

TEST(TimerTest, PostsWaitingComeFirstUnlessTheFilterLeavesThemOut) {
  const rt::HWND hwnd = QuietWindow();
  ASSERT_EQ(rt::SetTimer(hwnd, 1, 10, nullptr), 1u);
  const auto postFromAnotherThread = [hwnd](std::vector<rt::WPARAM> values) {
    std::thread poster([&] {
      for (const rt::WPARAM v : values) EXPECT_TRUE(rt::PostMessage(hwnd, kMsg, v, 0));
    });
    Join(poster, "the poster's end");
  };
  AwaitPendingTimer(hwnd);
  postFromAnotherThread({1, 2});
  std::vector<std::pair<rt::UINT, rt::WPARAM>> got;
  rt::MSG msg;
  for (int i = 0; i < 3 && rt::PeekMessage(&msg, 0, 0, 0, rt::PM_REMOVE); ++i) got.emplace_back(msg.message, msg.wParam);
  EXPECT_EQ(got, (std::vector<std::pair<rt::UINT, rt::WPARAM>>{{kMsg, 1}, {kMsg, 2}, {rt::WM_TIMER, 1}}));
  EXPECT_EQ(msg.hwnd, hwnd);

  // A post the filter does not take does not hold the timer back.
  AwaitPendingTimer(hwnd);
  postFromAnotherThread({3});
  ASSERT_TRUE(rt::PeekMessage(&msg, hwnd, rt::WM_TIMER, rt::WM_TIMER, rt::PM_REMOVE));
  EXPECT_EQ(msg.message, rt::WM_TIMER);
  ASSERT_TRUE(rt::PeekMessage(&msg, 0, 0, 0, rt::PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_TRUE(rt::DestroyWindow(hwnd));
}

TEST(TimerTest, AThreadLateByManyPeriodsGetsOneWmTimer) {
  const rt::HWND hwnd = QuietWindow();
  constexpr auto kPeriod = 10ms;
  ASSERT_EQ(rt::SetTimer(hwnd, 1, kPeriod.count(), nullptr), 1u);
  // A thread timer of twenty periods measures the lateness: the window's timer is left pending
  // (the filter takes thread timers only) while the thread sleeps until then.
  const rt::UINT_PTR clock = rt::SetTimer(0, 0, 20 * kPeriod.count(), nullptr);
  ASSERT_NE(clock, 0u);
  WithinBound("twenty periods", [] {
    rt::MSG msg;
    while (!rt::PeekMessage(&msg, rt::HWND_THREAD_MESSAGES, rt::WM_TIMER, rt::WM_TIMER, rt::PM_REMOVE)) {
      rt::WaitMessage();
    }
  });
  const auto start = std::chrono::steady_clock::now();
  int taken = 0;
  rt::MSG msg;
  while (rt::PeekMessage(&msg, hwnd, 0, 0, rt::PM_REMOVE)) ++taken;
  const auto spent = std::chrono::steady_clock::now() - start;
  // One for all the periods slept through; more only for periods that passed while taking them.
  EXPECT_GE(taken, 1);
  EXPECT_LE(taken, 1 + spent / kPeriod);
  EXPECT_TRUE(rt::KillTimer(0, clock));
  EXPECT_TRUE(rt::DestroyWindow(hwnd));
}

TEST(TimerTest, APendingWmTimerGoesWithItsTimerOrWindow) {
  struct Case {
    const char* name;
    void (*act)(rt::HWND);
  };
  const Case cases[] = {
      {"killed", [](rt::HWND hwnd) { EXPECT_TRUE(rt::KillTimer(hwnd, 5)); }},
      {"set again", [](rt::HWND hwnd) { EXPECT_EQ(rt::SetTimer(hwnd, 5, kFarAheadMs, nullptr), 5u); }},
      {"window destroyed", [](rt::HWND hwnd) { EXPECT_TRUE(rt::DestroyWindow(hwnd)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const rt::HWND hwnd = QuietWindow();
    ASSERT_EQ(rt::SetTimer(hwnd, 5, 10, nullptr), 5u);
    AwaitPendingTimer(hwnd);
    c.act(hwnd);
    rt::MSG msg;
    EXPECT_FALSE(rt::PeekMessage(&msg, 0, 0, 0, rt::PM_REMOVE)) << "message " << msg.message;
    if (rt::IsWindow(hwnd)) {
      EXPECT_TRUE(rt::DestroyWindow(hwnd));
    }
    // The window's timers went with it.
    EXPECT_FALSE(rt::KillTimer(hwnd, 5));
    EXPECT_EQ(rt::GetLastError(), rt::ERROR_INVALID_WINDOW_HANDLE);
  }
}

// What the callbacks saw, written and read on the one thread that runs them.
struct Fired {
  rt::HWND hwnd;
  rt::UINT msg;
  rt::UINT_PTR id;
};
std::vector<Fired> callbackRuns;

void RecordAndStopAtThree(rt::HWND hwnd, rt::UINT msg, rt::UINT_PTR id, rt::DWORD) {
  callbackRuns.push_back({hwnd, msg, id});
  const auto mine = std::count_if(callbackRuns.begin(), callbackRuns.end(), [&](const Fired& f) { return f.id == id; });
  if (mine == 3) {
    EXPECT_TRUE(rt::KillTimer(hwnd, id));  // from inside its own callback
  }
}

TEST(TimerTest, CallbacksRunInsteadOfTheProcedureWhenDispatched) {
  std::thread owner([] {
    callbackRuns.clear();
    int procedureTimers = 0;
    const rt::HWND hwnd = Procedures::Create([&](rt::HWND, rt::UINT msg, rt::WPARAM, rt::LPARAM) {
      if (msg == rt::WM_TIMER) ++procedureTimers;
      return 0;
    });
    ASSERT_NE(hwnd, 0u);
    const rt::UINT_PTR a = rt::SetTimer(0, 0, 10, &RecordAndStopAtThree);
    const rt::UINT_PTR b = rt::SetTimer(0, 0, 10, &RecordAndStopAtThree);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(rt::SetTimer(0, a, 10, &RecordAndStopAtThree), a);  // an id the thread has: replaced
    EXPECT_EQ(rt::SetTimer(hwnd, 9, 10, &RecordAndStopAtThree), 9u);
    PumpUntil("three runs of each callback", [] { return callbackRuns.size() == 9; });
    for (const Fired& f : callbackRuns) {
      EXPECT_EQ(f.msg, rt::WM_TIMER);
      EXPECT_EQ(f.hwnd, f.id == 9 ? hwnd : 0u);
    }
    EXPECT_EQ(procedureTimers, 0);
    // All three killed themselves.
    EXPECT_FALSE(rt::KillTimer(0, a));
    EXPECT_FALSE(rt::KillTimer(hwnd, 9));
    EXPECT_EQ(rt::GetLastError(), rt::ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(rt::DestroyWindow(hwnd));
  });
  Join(owner, "the timers' thread");
}

TEST(TimerTest, OnlyTheOwnerThreadTimesItsWindow) {
  WindowThread owner([](rt::HWND, rt::UINT, rt::WPARAM, rt::LPARAM) { return 0; });
  const rt::HWND dead = QuietWindow();
  ASSERT_TRUE(rt::DestroyWindow(dead));
  const rt::HWND mine = QuietWindow();
  struct Case {
    const char* name;
    rt::HWND hwnd;
    rt::DWORD setError;
    rt::DWORD killError;
  };
  const Case cases[] = {
      {"another thread's window", owner.hwnd(), rt::ERROR_ACCESS_DENIED, rt::ERROR_ACCESS_DENIED},
      {"a destroyed window", dead, rt::ERROR_INVALID_WINDOW_HANDLE, rt::ERROR_INVALID_WINDOW_HANDLE},
      {"an own window without that timer", mine, rt::ERROR_SUCCESS, rt::ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(rt::KillTimer(c.hwnd, 77));
    EXPECT_EQ(rt::GetLastError(), c.killError);
    if (c.setError != rt::ERROR_SUCCESS) {
      EXPECT_EQ(rt::SetTimer(c.hwnd, 1, kFarAheadMs, nullptr), 0u);
      EXPECT_EQ(rt::GetLastError(), c.setError);
    }
  }
  EXPECT_TRUE(rt::DestroyWindow(mine));
}

}  // namespace
}  // namespace ketra::test
