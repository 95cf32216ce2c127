// What a program ported from the platform relies on beyond plain send and post: thread messages
// posted with no window and the filter that takes only them, SendMessageTimeout's SMTO_BLOCK,
// message-only windows that broadcasts and listings leave out, and a wait with a time-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "runtime/window_list.h"
#include "runtime/broadcast.h"
#include "runtime/window_messages.h"
#include "window_fixture.h"

namespace ketra::test {
namespace {

constexpr rt::UINT kMsg = rt::WM_USER + 7;

rt::LRESULT Ignore(rt::HWND, rt::UINT, rt::WPARAM, rt::LPARAM) { return 0; }

TEST(Porting, PostingToNoWindowQueuesAThreadMessageThatTheMinusOneFilterTakesAlone) {
  const rt::HWND hwnd = Procedures::Create(&Ignore);
  ASSERT_NE(hwnd, 0u);
  ASSERT_TRUE(rt::PostMessage(hwnd, kMsg, 1, 0));
  ASSERT_TRUE(rt::PostMessage(0, kMsg, 2, 0)) << rt::GetLastError();

  rt::MSG msg;
  ASSERT_TRUE(rt::PeekMessage(&msg, rt::HWND_THREAD_MESSAGES, 0, 0, rt::PM_REMOVE));
  EXPECT_EQ(msg.hwnd, 0u);
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_FALSE(rt::PeekMessage(&msg, rt::HWND_THREAD_MESSAGES, 0, 0, rt::PM_REMOVE)) << "only thread messages";
  // The window's message waited, untouched, for a filter that takes it.
  ASSERT_TRUE(rt::PeekMessage(&msg, 0, 0, 0, rt::PM_REMOVE));
  EXPECT_EQ(msg.hwnd, hwnd);
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_TRUE(rt::DestroyWindow(hwnd));
}

// Thread A sends to B's window; B's procedure sends back to A's window while A waits. With
// SMTO_NORMAL A runs that nested send (its procedure is re-entered); with SMTO_BLOCK it does not,
// the nested send times out, and the withdrawn message never reaches A's procedure afterwards.
TEST(Porting, SmtoBlockKeepsTheCallersProceduresFromBeingReEntered) {
  struct Case {
    rt::UINT flags;
    bool reEntered;
  };
  for (const Case c : {Case{rt::SMTO_NORMAL, true}, Case{rt::SMTO_BLOCK, false}}) {
    SCOPED_TRACE(c.flags == rt::SMTO_BLOCK ? "SMTO_BLOCK" : "SMTO_NORMAL");
    std::atomic<int> callerRuns{0};
    const rt::HWND caller = Procedures::Create([&](rt::HWND, rt::UINT msg, rt::WPARAM, rt::LPARAM) {
      if (msg == kMsg + 1) ++callerRuns;
      return 0;
    });
    std::atomic<bool> nestedOk{false};
    std::atomic<rt::DWORD> nestedError{0};
    WindowThread callee([&](rt::HWND, rt::UINT msg, rt::WPARAM, rt::LPARAM) {
      if (msg != kMsg) return 0;
      rt::LRESULT ignored = 0;
      nestedOk = rt::SendMessageTimeout(caller, kMsg + 1, 0, 0, rt::SMTO_NORMAL, 300, &ignored);
      nestedError = rt::GetLastError();
      return 7;
    });
    rt::LRESULT result = 0;
    ASSERT_TRUE(rt::SendMessageTimeout(callee.hwnd(), kMsg, 0, 0, c.flags, rt::INFINITE, &result));
    EXPECT_EQ(result, 7);
    EXPECT_EQ(callerRuns.load(), c.reEntered ? 1 : 0);
    EXPECT_EQ(nestedOk.load(), c.reEntered);
    if (!c.reEntered) {
      EXPECT_EQ(nestedError.load(), rt::ERROR_TIMEOUT);
    }
    rt::MSG msg;
    EXPECT_FALSE(rt::PeekMessage(&msg, 0, 0, 0, rt::PM_REMOVE));
    EXPECT_EQ(callerRuns.load(), c.reEntered ? 1 : 0) << "a withdrawn send was delivered late";
    EXPECT_TRUE(rt::DestroyWindow(caller));
  }
}

TEST(Porting, UnknownSendFlagsAreRefusedNotIgnored) {
  WindowThread callee(&Ignore);
  rt::LRESULT result = 0;
  for (const rt::UINT unknown : {0x4u, 0x10u, 0x100u}) {
    EXPECT_FALSE(rt::SendMessageTimeout(callee.hwnd(), kMsg, 0, 0, unknown, 1000, &result)) << unknown;
    EXPECT_EQ(rt::GetLastError(), rt::ERROR_INVALID_PARAMETER) << unknown;
  }
  // Known flags, those that change nothing here among them.
  for (const rt::UINT known : {rt::SMTO_ABORTIFHUNG, rt::SMTO_NOTIMEOUTIFNOTHUNG, rt::SMTO_ERRORONEXIT}) {
    EXPECT_TRUE(rt::SendMessageTimeout(callee.hwnd(), kMsg, 0, 0, known, 10'000, &result)) << known;
  }
}

TEST(Porting, AMessageOnlyWindowIsReachedByHandleButNotByBroadcastsOrListings) {
  std::atomic<int> ordinaryGot{0}, messageOnlyGot{0};
  const rt::HWND ordinary = Procedures::Create([&](rt::HWND, rt::UINT msg, rt::WPARAM, rt::LPARAM) {
    if (msg == kMsg) ++ordinaryGot;
    return 0;
  });
  const rt::HWND messageOnly = Procedures::Create(
      [&](rt::HWND, rt::UINT msg, rt::WPARAM, rt::LPARAM) {
        if (msg == kMsg) ++messageOnlyGot;
        return 5;
      },
      /*messageOnly=*/true);
  ASSERT_NE(messageOnly, 0u);

  rt::DWORD error = rt::ERROR_SUCCESS;
  const auto outcomes = rt::BroadcastMessage(kMsg, 0, 0, /*post=*/false, 5000, rt::SMTO_NORMAL, &error);
  ASSERT_EQ(error, rt::ERROR_SUCCESS) << rt::ErrorText(error);
  EXPECT_EQ(ordinaryGot.load(), 1);
  EXPECT_EQ(messageOnlyGot.load(), 0);
  EXPECT_TRUE(std::none_of(outcomes.begin(), outcomes.end(), [&](const auto& o) { return o.hwnd == messageOnly; }));
  std::vector<rt::WindowInfo> listed;
  ASSERT_TRUE(rt::ListWindows(&listed, &error)) << rt::ErrorText(error);
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const auto& w) { return w.hwnd == ordinary; }));
  EXPECT_TRUE(std::none_of(listed.begin(), listed.end(), [&](const auto& w) { return w.hwnd == messageOnly; }));

  // By its handle it is an ordinary window, from this thread and from another.
  EXPECT_TRUE(rt::IsWindow(messageOnly));
  EXPECT_EQ(rt::SendMessage(messageOnly, kMsg, 0, 0), 5);
  std::atomic<rt::LRESULT> fromElsewhere{0};
  std::thread sender([&] { fromElsewhere = rt::SendMessage(messageOnly, kMsg, 0, 0); });
  rt::MSG msg;
  // The peek runs the send; wait only if it has not come yet.
  WithinBound("the other thread's send to be run", [&] {
    while (messageOnlyGot.load() < 2) {
      if (!rt::PeekMessage(&msg, 0, 0, 0, rt::PM_REMOVE) && messageOnlyGot.load() < 2) rt::WaitMessage();
    }
  });
  Join(sender, "the sender's end");
  EXPECT_EQ(fromElsewhere.load(), 5);
  EXPECT_TRUE(rt::DestroyWindow(messageOnly));
  EXPECT_TRUE(rt::DestroyWindow(ordinary));
}

TEST(Porting, WaitMessageWithATimeOutReturnsOnNewInputOrTimesOut) {
  rt::MSG msg;
  rt::PeekMessage(&msg, 0, 0, 0, rt::PM_NOREMOVE);  // the queue exists and nothing is new
  EXPECT_FALSE(rt::WaitMessageTimeout(20));
  EXPECT_EQ(rt::GetLastError(), rt::ERROR_TIMEOUT);
  const rt::DWORD self = rt::GetCurrentThreadId();
  std::thread poster([self] { rt::PostThreadMessage(self, kMsg, 0, 0); });
  EXPECT_TRUE(WithinBound("the post to end the wait", [] { return rt::WaitMessageTimeout(rt::INFINITE); }));
  Join(poster, "the poster's end");
  EXPECT_TRUE(rt::PeekMessage(&msg, rt::HWND_THREAD_MESSAGES, 0, 0, rt::PM_REMOVE));
  EXPECT_EQ(msg.message, kMsg);
}

}  // namespace
}  // namespace ketra::test
