// A thread's timer table on a clock the test moves by hand: when a timer's WM_TIMER is pending,
// that a late thread gets one however many periods it slept through, that setting a timer again
// restarts it, and which timers a PeekMessage filter lets through.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "runtime/queue/timer_table.h"

namespace ketra::test {
namespace {

using namespace std::chrono_literals;
using rt::TimerTable;
constexpr rt::HWND kWindow = 7;
constexpr rt::HWND kOtherWindow = 8;

class TimerTableTest : public ::testing::Test {
 protected:
  // Takes (removing) what a PeekMessage with this filter would get at t0 + `at`.
  std::optional<rt::MSG> TakeAt(std::chrono::milliseconds at, rt::HWND filter = 0, rt::UINT min = 0, rt::UINT max = 0) {
    rt::MSG msg{};
    if (!table.Take(&msg, filter, min, max, true, t0 + at)) return std::nullopt;
    return msg;
  }

  TimerTable table;
  const TimerTable::Clock::time_point t0 = TimerTable::Clock::now();
};

TEST_F(TimerTableTest, DueEveryPeriodAndOncePendingHoweverLate) {
  table.Set(kWindow, 42, 100, {}, t0);
  EXPECT_FALSE(TakeAt(99ms));
  const auto first = TakeAt(100ms);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->hwnd, kWindow);
  EXPECT_EQ(first->message, rt::WM_TIMER);
  EXPECT_EQ(first->wParam, 42u);
  EXPECT_EQ(first->lParam, 0);
  // Ten periods late: one WM_TIMER, and the next a full period after it was taken.
  EXPECT_TRUE(TakeAt(1100ms));
  EXPECT_FALSE(TakeAt(1100ms));
  EXPECT_FALSE(TakeAt(1199ms));
  EXPECT_TRUE(TakeAt(1200ms));
}

TEST_F(TimerTableTest, ANonRemovingLookLeavesItPendingButSeen) {
  table.Set(kWindow, 1, 100, {}, t0);
  EXPECT_EQ(table.NextNewDue(), t0 + 100ms);
  rt::MSG msg{};
  ASSERT_TRUE(table.Take(&msg, 0, 0, 0, /*remove=*/false, t0 + 150ms));
  // Seen: WaitMessage no longer wakes for it, yet the next peek still gets it.
  EXPECT_FALSE(table.NextNewDue());
  EXPECT_TRUE(TakeAt(150ms));
  EXPECT_EQ(table.NextNewDue(), t0 + 250ms);
}

TEST_F(TimerTableTest, SettingAgainRestartsThePeriodAndDropsWhatWasPending) {
  table.Set(kWindow, 1, 100, {}, t0);
  table.Set(kWindow, 1, 100, {}, t0 + 150ms);  // was pending since 100 ms
  EXPECT_FALSE(TakeAt(249ms));
  EXPECT_TRUE(TakeAt(250ms));
}

TEST_F(TimerTableTest, KillingTakesBackAPendingTimerAndLeavesTheOthers) {
  table.Set(kWindow, 1, 100, {}, t0);
  table.Set(kWindow, 2, 100, {}, t0);
  table.Set(kOtherWindow, 1, 100, {}, t0);
  EXPECT_TRUE(table.Kill(kWindow, 1));
  EXPECT_FALSE(table.Kill(kWindow, 1));
  table.KillWindow(kOtherWindow);
  const auto left = TakeAt(100ms);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->hwnd, kWindow);
  EXPECT_EQ(left->wParam, 2u);
  EXPECT_FALSE(TakeAt(100ms));
}

TEST_F(TimerTableTest, TheLongestDueComesFirst) {
  table.Set(kWindow, 1, 300, {}, t0);
  table.Set(kWindow, 2, 100, {}, t0);
  EXPECT_EQ(TakeAt(400ms)->wParam, 2u);
  EXPECT_EQ(TakeAt(400ms)->wParam, 1u);
}

TEST_F(TimerTableTest, PeekFiltersChooseTimersAsTheyChoosePosts) {
  struct Case {
    const char* name;
    rt::HWND filter;
    rt::UINT min, max;
    std::optional<rt::HWND> gets;  // the window of the WM_TIMER taken, if any
  };
  const Case cases[] = {
      {"any", 0, 0, 0, kWindow},
      {"that window", kOtherWindow, 0, 0, kOtherWindow},
      {"thread messages only", rt::HWND_THREAD_MESSAGES, 0, 0, 0u},
      {"WM_TIMER alone", 0, rt::WM_TIMER, rt::WM_TIMER, kWindow},
      {"a range without WM_TIMER", 0, rt::WM_USER, rt::WM_USER + 10, std::nullopt},
      {"a window without timers", 99, 0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimerTable fresh;
    fresh.Set(kWindow, 1, 100, {}, t0);         // due first
    fresh.Set(kOtherWindow, 1, 200, {}, t0);
    fresh.Set(0, fresh.UnusedThreadTimerId(), 300, {}, t0);
    rt::MSG msg{};
    const bool took = fresh.Take(&msg, c.filter, c.min, c.max, true, t0 + 1s);
    ASSERT_EQ(took, c.gets.has_value());
    if (took) {
      EXPECT_EQ(msg.hwnd, *c.gets);
    }
  }
}

TEST_F(TimerTableTest, ThreadTimersGetIdsOfTheirOwnAndShortPeriodsAreRaised) {
  const rt::UINT_PTR a = table.UnusedThreadTimerId();
  table.Set(0, a, 0, {}, t0);
  const rt::UINT_PTR b = table.UnusedThreadTimerId();
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  // A period of 0 would keep the thread always busy: it is the minimum instead.
  EXPECT_FALSE(TakeAt(TimerTable::kMinimumPeriod - 1ms));
  EXPECT_TRUE(TakeAt(TimerTable::kMinimumPeriod));
}

TEST_F(TimerTableTest, CallbacksAreFoundByWindowAndId) {
  static int runs = 0;
  runs = 0;
  const rt::TIMERPROC proc = [](rt::HWND hwnd, rt::UINT msg, rt::UINT_PTR id, rt::DWORD) {
    if (hwnd == kWindow && msg == rt::WM_TIMER && id == 5) ++runs;
  };
  table.Set(kWindow, 5, 100, rt::TimerCallback{.proc = proc}, t0);
  table.Set(kWindow, 6, 100, {}, t0);
  EXPECT_FALSE(table.CallbackOf(kWindow, 6));   // no callback: the window's procedure
  EXPECT_FALSE(table.CallbackOf(kOtherWindow, 5));
  const auto timed = table.CallbackOf(kWindow, 5);
  ASSERT_TRUE(timed);
  EXPECT_EQ(timed->id, 5u);
  timed->callback.Run(kWindow, timed->id, 0);
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace ketra::test
