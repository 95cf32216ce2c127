// The message loop of the porting header: GetMessage / TranslateMessage / DispatchMessage on a
// worker thread driven by another thread's posts, sends and quit request; the filters of
// GetMessage and PeekMessage; PM_NOREMOVE against PM_REMOVE; a TIMERPROC run by DispatchMessage;
// the queue's descriptor waited on together with a pipe.
#include <ketra/winmsg.h>

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "support/bounded_wait.h"
#include "test_window.h"

namespace ketra::test {
namespace {

constexpr UINT kValue = WM_APP + 1;       // the procedure keeps wParam and answers wParam * 2
constexpr UINT kQuitPlease = WM_APP + 2;  // the procedure calls PostQuitMessage(wParam)

int PollBound() { return static_cast<int>(kGenerous.count()); }

struct ClassicLoop {
  std::vector<WPARAM> posted;  // what the procedure got through DispatchMessage, in order
  std::vector<WPARAM> sent;    // and through sends, in order
  std::vector<LRESULT> dispatched;  // what DispatchMessage returned for each kValue
  BOOL lastGot = -2;
  MSG last{};
};

// The loop every program for the platform has, on the calling thread; hands its window over
// through `window` before it starts.
void RunClassicLoop(ClassicLoop& loop, std::promise<HWND>& window) {
  TestWindow w([&](HWND, UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
    if (msg == kValue) {
      (InSendMessage() ? loop.sent : loop.posted).push_back(wParam);
      return static_cast<LRESULT>(wParam * 2);
    }
    if (msg == kQuitPlease) PostQuitMessage(static_cast<int>(wParam));
    return 0;
  });
  window.set_value(w.hwnd());
  MSG msg{};
  BOOL got;
  while ((got = GetMessage(&msg, nullptr, 0, 0)) != 0) {
    if (got == -1) break;
    TranslateMessage(&msg);
    const LRESULT result = DispatchMessage(&msg);
    if (msg.message == kValue) loop.dispatched.push_back(result);
  }
  loop.lastGot = got;
  loop.last = msg;
}

TEST(WinMsgLoop, AnotherThreadsPostsSendsAndQuitRunTheClassicLoopToItsExitCode) {
  ClassicLoop loop;
  std::promise<HWND> window;
  std::thread worker([&] { RunClassicLoop(loop, window); });
  const HWND hwnd = Await(window.get_future(), "the worker's window");

  ASSERT_TRUE(PostMessage(hwnd, kValue, 1, 0));
  ASSERT_TRUE(PostMessage(hwnd, kValue, 2, 0));
  // A send runs inside the worker's GetMessage and answers with the procedure's result.
  EXPECT_EQ(SendMessage(hwnd, kValue, 21, 0), 42);
  DWORD_PTR result = 0;
  // Flags of the platform's that change nothing here are accepted.
  EXPECT_TRUE(SendMessageTimeout(hwnd, kValue, 5, 0, SMTO_NOTIMEOUTIFNOTHUNG | SMTO_ERRORONEXIT,
                                 static_cast<UINT>(kGenerous.count()), &result));
  EXPECT_EQ(result, 10u);
  ASSERT_TRUE(PostMessage(hwnd, kValue, 3, 0));
  ASSERT_TRUE(PostMessage(hwnd, kQuitPlease, 7, 0));
  Join(worker, "the worker's loop to end on WM_QUIT");

  EXPECT_EQ(loop.lastGot, 0) << "GetMessage returns 0 for WM_QUIT";
  EXPECT_EQ(loop.last.message, WM_QUIT);
  EXPECT_EQ(loop.last.wParam, 7u) << "WM_QUIT carries PostQuitMessage's exit code";
  EXPECT_EQ(loop.posted, (std::vector<WPARAM>{1, 2, 3}));
  EXPECT_EQ(loop.sent, (std::vector<WPARAM>{21, 5}));
  EXPECT_EQ(loop.dispatched, (std::vector<LRESULT>{2, 4, 6}));
}

TEST(WinMsgLoop, TheThreadFilterTakesOnlyTheThreadsOwnMessages) {
  TestWindow w([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  const HWND threadOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
  const DWORD me = GetCurrentThreadId();
  // Another thread posts to the window first, then to the thread; GetMessage with the thread
  // filter waits past the window's message for the thread's.
  std::thread poster([&] {
    PostMessage(w.hwnd(), kValue, 1, 0);
    PostThreadMessage(me, kValue, 2, 0);
  });
  MSG msg{};
  ASSERT_EQ(WithinBound("the thread message", [&] { return GetMessage(&msg, threadOnly, 0, 0); }), 1);
  Join(poster, "the poster");
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_FALSE(PeekMessage(&msg, threadOnly, 0, 0, PM_REMOVE)) << "the window's message is no thread message";
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, w.hwnd());
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_EQ(msg.pt.x, 0);
  EXPECT_EQ(msg.pt.y, 0);
}

TEST(WinMsgLoop, PeekWithoutRemovingLeavesTheMessageForTheNextPeek) {
  TestWindow w([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  ASSERT_TRUE(PostMessage(w.hwnd(), kValue, 1, 0));
  ASSERT_TRUE(PostMessage(w.hwnd(), kQuitPlease, 2, 0));
  MSG msg{};
  struct Peek {
    UINT min, max, remove;
    BOOL found;
    WPARAM wParam;  // of the message found
  };
  const Peek peeks[] = {
      {0, 0, PM_NOREMOVE, TRUE, 1},              // the first, left in place
      {0, 0, PM_NOREMOVE | PM_NOYIELD, TRUE, 1},  // still the first
      {kQuitPlease, kQuitPlease, PM_REMOVE, TRUE, 2},  // a range: the second, taken
      {kQuitPlease, kQuitPlease, PM_REMOVE, FALSE, 0},
      {0, 0, PM_REMOVE, TRUE, 1},
      {0, 0, PM_REMOVE, FALSE, 0},
  };
  for (std::size_t i = 0; i < std::size(peeks); ++i) {
    const Peek& p = peeks[i];
    const BOOL found = PeekMessage(&msg, nullptr, p.min, p.max, p.remove);
    EXPECT_EQ(found, p.found) << "peek " << i;
    if (found && p.found) {
      EXPECT_EQ(msg.wParam, p.wParam) << "peek " << i;
    }
  }
}

TEST(WinMsgLoop, AFilterThatIsNoWindowOfTheThreadFailsAtOnce) {
  std::promise<HWND> theirs;
  std::promise<void> done;
  std::thread other([&] {
    TestWindow w([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    theirs.set_value(w.hwnd());
    done.get_future().wait();
  });
  const HWND otherThreads = Await(theirs.get_future(), "the other thread's window");
  const HWND none = reinterpret_cast<HWND>(static_cast<uintptr_t>(4'000'000'000u));
  MSG msg{};
  struct Case {
    const char* what;
    MSG* msg;
    HWND filter;
    DWORD error;
  };
  const Case cases[] = {
      {"no MSG", nullptr, nullptr, ERROR_INVALID_PARAMETER},
      {"another thread's window", &msg, otherThreads, ERROR_INVALID_WINDOW_HANDLE},
      {"no window at all", &msg, none, ERROR_INVALID_WINDOW_HANDLE},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(WithinBound(c.what, [&] { return GetMessage(c.msg, c.filter, 0, 0); }), -1) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
    SetLastError(0);
    EXPECT_FALSE(PeekMessage(c.msg, c.filter, 0, 0, PM_REMOVE)) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  SetLastError(0);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, 0x4u)) << "an unknown flag";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
  done.set_value();
  Join(other, "the other thread");
}

struct TimerRuns {
  int calls = 0;
  HWND hwnd = nullptr;
  UINT msg = 0;
  UINT_PTR id = 0;
};
TimerRuns* g_timerRuns = nullptr;  // the worker's, while its loop runs

void CALLBACK CountAndQuit(HWND hwnd, UINT msg, UINT_PTR id, DWORD) {
  ++g_timerRuns->calls;
  g_timerRuns->hwnd = hwnd;
  g_timerRuns->msg = msg;
  g_timerRuns->id = id;
  KillTimer(hwnd, id);
  PostQuitMessage(3);
}

TEST(WinMsgLoop, DispatchMessageRunsTheTimerProcedureInsteadOfTheWindows) {
  TimerRuns runs;
  int procedureTimers = 0;
  int exitCode = -1;
  std::thread worker([&] {
    TestWindow w([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
      if (msg == WM_TIMER) ++procedureTimers;
      return 0;
    });
    g_timerRuns = &runs;
    if (SetTimer(w.hwnd(), 9, 10, CountAndQuit) != 9) return;
    MSG msg{};
    while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
    exitCode = static_cast<int>(msg.wParam);
    runs.hwnd = runs.hwnd == w.hwnd() ? runs.hwnd : nullptr;
  });
  Join(worker, "the worker's loop to end from its timer procedure");
  EXPECT_EQ(exitCode, 3);
  EXPECT_EQ(runs.calls, 1);
  EXPECT_NE(runs.hwnd, nullptr) << "the timer procedure got the window";
  EXPECT_EQ(runs.msg, WM_TIMER);
  EXPECT_EQ(runs.id, 9u);
  EXPECT_EQ(procedureTimers, 0);
}

// Where the platform has MsgWaitForMultipleObjects: poll the queue's descriptor and a pipe.
TEST(WinMsgLoop, TheQueueDescriptorIsWaitedOnTogetherWithAPipe) {
  std::vector<WPARAM> values;
  TestWindow w([&](HWND, UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
    if (msg == kValue) values.push_back(wParam);
    if (msg == kQuitPlease) PostQuitMessage(static_cast<int>(wParam));
    return 0;
  });
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  int queueFd = -1;
  ASSERT_EQ(ketra_queue_fd(&queueFd), 0);

  std::thread other([&] {
    PostMessage(w.hwnd(), kValue, 1, 0);
    const char byte = 'x';
    EXPECT_EQ(write(pipeFds[1], &byte, 1), 1);
    PostMessage(w.hwnd(), kValue, 2, 0);
    PostMessage(w.hwnd(), kQuitPlease, 9, 0);
  });
  bool pipeRead = false;
  int exitCode = -1;
  pollfd fds[2] = {{queueFd, POLLIN, 0}, {pipeFds[0], POLLIN, 0}};
  while (exitCode < 0 || !pipeRead) {
    ASSERT_GT(poll(fds, 2, PollBound()), 0) << "neither the queue nor the pipe woke the wait";
    MSG msg{};
    while (exitCode < 0 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        exitCode = static_cast<int>(msg.wParam);
      } else {
        DispatchMessage(&msg);
      }
    }
    if ((fds[1].revents & POLLIN) != 0) {
      char byte = 0;
      ASSERT_EQ(read(pipeFds[0], &byte, 1), 1);
      pipeRead = true;
      fds[1].fd = -1;  // poll leaves it alone from now on
    }
    if (exitCode >= 0) fds[0].fd = -1;
  }
  Join(other, "the other thread");
  close(pipeFds[0]);
  close(pipeFds[1]);
  EXPECT_EQ(exitCode, 9);
  EXPECT_EQ(values, (std::vector<WPARAM>{1, 2}));
}

}  // namespace
}  // namespace ketra::test
