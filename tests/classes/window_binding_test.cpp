// AllocateHWnd and the stubs with real windows of the messaging runtime: messages sent and
// posted from other threads reach the bound method on the window's thread, and its Result goes
// back to the sender; a TThread owning such a window synchronizes with a waiting main thread.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "classes/exception.h"
#include "classes/simple_event.h"
#include "classes/thread.h"
#include "classes/window_binding.h"
#include "runtime/base/errors.h"
#include "runtime/window_messages.h"
#include "support/private_runtime_dir.h"
#include "support/bounded_wait.h"

namespace ketra::classes {
using test::Join;
using test::WaitForEnd;
namespace {

constexpr unsigned kGenerousMs = 30'000;
constexpr rt::UINT WM_COUNT = rt::WM_USER + 1;   // handler synchronizes a count on main
constexpr rt::UINT WM_DOUBLE = rt::WM_USER + 2;  // handler answers 2 * WParam

// Each test process gets its own runtime folder, so no test sees the user's real windows.
class WindowBindingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<test::PrivateRuntimeDir>();
    dir_->UseForThisProcess();
  }
  static inline std::unique_ptr<test::PrivateRuntimeDir> dir_;
};

// A worker that owns a window bound to its Dispatch, and runs the window's loop until WM_QUIT.
// It releases the window as the application's worker does: default procedure back, stub
// returned, window destroyed.
class TWindowThread : public TThread {
 public:
  TWindowThread() : TThread(false) {}

  rt::HWND Wnd() const { return wnd_.load(std::memory_order_acquire); }
  TSimpleEvent& Ready() { return ready_; }

  // Written on the worker, read after WaitFor.
  std::vector<rt::UINT> seen;
  std::vector<std::uint32_t> seenOnThread;
  rt::WNDPROC boundProcedure = nullptr;
  bool destroyedAfterRelease = false;
  bool stubReusableAfterRelease = false;

  int* mainCount = nullptr;  // main thread only: touched by UpdateCount

 protected:
  void Execute() override {
    wnd_.store(AllocateHWnd([this](TMessage& message) { Dispatch(message); }),
               std::memory_order_release);
    boundProcedure = reinterpret_cast<rt::WNDPROC>(rt::GetWindowLong(Wnd(), rt::GWL_WNDPROC));
    ready_.SetEvent();
    rt::MSG msg;
    while (!Terminated()) {
      if (!rt::PeekMessage(&msg, 0, 0, 0, rt::PM_REMOVE)) {
        rt::WaitMessage();
      } else if (msg.message == rt::WM_QUIT) {
        Terminate();
      } else {
        rt::DispatchMessage(&msg);
      }
    }
    const auto stub = reinterpret_cast<rt::WNDPROC>(rt::GetWindowLong(Wnd(), rt::GWL_WNDPROC));
    rt::SetWindowLong(Wnd(), rt::GWL_WNDPROC, reinterpret_cast<rt::LONG_PTR>(&rt::DefWindowProc));
    FreeObjectInstance(stub);
    destroyedAfterRelease = rt::DestroyWindow(Wnd());
    // The stub is back in the pool: a new binding may get it, and calls reach the new method.
    const rt::WNDPROC again = MakeObjectInstance([](TMessage& m) { m.Result = 77; });
    stubReusableAfterRelease = again(0, WM_DOUBLE, 0, 0) == 77;
    FreeObjectInstance(again);
  }

 private:
  void Record(TMessage& message) {
    seen.push_back(message.Msg);
    seenOnThread.push_back(rt::GetCurrentThreadId());
  }
  void WMDouble(TMessage& message) {
    Record(message);
    message.Result = static_cast<rt::LRESULT>(2 * message.WParam);
  }
  void WMCount(TMessage& message) {
    Record(message);
    Synchronize(&TWindowThread::UpdateCount);
  }
  void WMClose(TMessage& message) {
    Record(message);
    rt::PostQuitMessage(0);
  }
  void WMDestroy(TMessage& message) { Record(message); }
  void UpdateCount() { ++*mainCount; }

  std::atomic<rt::HWND> wnd_{0};
  TSimpleEvent ready_;

  KETRA_BEGIN_MESSAGE_MAP(TWindowThread, TThread)
    KETRA_MESSAGE_HANDLER(WM_DOUBLE, WMDouble)
    KETRA_MESSAGE_HANDLER(WM_COUNT, WMCount)
    KETRA_MESSAGE_HANDLER(rt::WM_CLOSE, WMClose)
    KETRA_MESSAGE_HANDLER(rt::WM_DESTROY, WMDestroy)
  KETRA_END_MESSAGE_MAP()
};

TEST_F(WindowBindingTest, SentAndPostedMessagesReachTheMethodOnTheOwnerAndResultsComeBack) {
  TOwned<TWindowThread> thread = CreateOwned<TWindowThread>();
  ASSERT_EQ(thread->Ready().WaitFor(kGenerousMs), wrSignaled);
  const rt::HWND wnd = thread->Wnd();
  ASSERT_NE(wnd, 0u);
  EXPECT_TRUE(rt::IsWindow(wnd));
  EXPECT_EQ(thread->ThreadID(), rt::GetWindowThreadProcessId(wnd, nullptr))
      << "ThreadID is the id the runtime knows the worker by";

  // From the main thread and from a third thread.
  EXPECT_EQ(rt::SendMessage(wnd, WM_DOUBLE, 21, 0), 42);
  rt::LRESULT fromOther = 0;
  std::thread other([&] { fromOther = rt::SendMessage(wnd, WM_DOUBLE, 50, 0); });
  Join(other, "the other thread's end");
  EXPECT_EQ(fromOther, 100);
  rt::LRESULT unhandled = -1;
  ASSERT_TRUE(rt::SendMessageTimeout(wnd, 0x0999, 1, 1, rt::SMTO_NORMAL, kGenerousMs, &unhandled));
  EXPECT_EQ(unhandled, 0) << "a number without handler answers 0";

  ASSERT_TRUE(rt::PostMessage(wnd, rt::WM_CLOSE, 0, 0));
  WaitForEnd(*thread, "the worker's end");
  ASSERT_EQ(thread->FatalException(), nullptr);

  EXPECT_EQ(thread->seen, (std::vector<rt::UINT>{WM_DOUBLE, WM_DOUBLE, rt::WM_CLOSE}))
      << "WM_DESTROY must go to the default procedure once the stub is released";
  for (const std::uint32_t on : thread->seenOnThread) EXPECT_EQ(on, thread->ThreadID());
  EXPECT_NE(thread->boundProcedure, nullptr);
  EXPECT_NE(thread->boundProcedure, &rt::DefWindowProc);
  EXPECT_TRUE(thread->destroyedAfterRelease);
  EXPECT_TRUE(thread->stubReusableAfterRelease);
  EXPECT_FALSE(rt::IsWindow(wnd));
}

TEST_F(WindowBindingTest, HandlersSynchronizingWhileMainWaitsForTheWorkerAreAllServed) {
  int count = 0;  // main thread only
  TOwned<TWindowThread> thread = CreateOwned<TWindowThread>();
  thread->mainCount = &count;
  ASSERT_EQ(thread->Ready().WaitFor(kGenerousMs), wrSignaled);
  const rt::HWND wnd = thread->Wnd();

  // The client: sends that each wait for a main-thread update, then the close request.
  constexpr int kSends = 300;
  constexpr int kPosts = 300;
  int sendsAnswered = 0;
  std::thread client([&] {
    for (int i = 0; i < kSends; ++i) {
      rt::LRESULT result = -1;
      if (rt::SendMessageTimeout(wnd, WM_COUNT, 1, 0, rt::SMTO_NORMAL, kGenerousMs, &result) &&
          result == 0) {
        ++sendsAnswered;
      }
    }
    for (int i = 0; i < kPosts; ++i) rt::PostMessage(wnd, WM_COUNT, 1, 0);
    rt::PostMessage(wnd, rt::WM_CLOSE, 0, 0);
  });
  WaitForEnd(*thread, "the worker's end");  // the main thread serves every Synchronize meanwhile
  Join(client, "the client thread's end");
  EXPECT_EQ(thread->FatalException(), nullptr);
  EXPECT_EQ(sendsAnswered, kSends);
  EXPECT_EQ(count, kSends + kPosts);
}

TEST_F(WindowBindingTest, DeallocateHWndDestroysFirstSoTheMethodSeesTheDestructionThenFreesTheStub) {
  std::vector<rt::UINT> seen;
  const rt::HWND wnd = AllocateHWnd([&](TMessage& message) { seen.push_back(message.Msg); });
  ASSERT_NE(wnd, 0u);
  const auto stub = reinterpret_cast<rt::WNDPROC>(rt::GetWindowLong(wnd, rt::GWL_WNDPROC));
  EXPECT_EQ(rt::SendMessage(wnd, rt::WM_USER, 0, 0), 0);  // own thread: a direct call
  DeallocateHWnd(wnd);
  EXPECT_EQ(seen, (std::vector<rt::UINT>{rt::WM_USER, rt::WM_DESTROY, rt::WM_NCDESTROY}));
  EXPECT_FALSE(rt::IsWindow(wnd));
  EXPECT_THROW(FreeObjectInstance(stub), Exception) << "the stub was returned already";
  EXPECT_THROW(DeallocateHWnd(wnd), EOSError) << "the window is gone";
}

TEST_F(WindowBindingTest, NoFreeStubMeansNoWindow) {
  std::vector<rt::WNDPROC> all;
  for (std::size_t i = 0; i < kObjectInstanceCount; ++i) all.push_back(MakeObjectInstance([](TMessage&) {}));
  EXPECT_THROW(AllocateHWnd([](TMessage&) {}), Exception);
  for (rt::WNDPROC stub : all) FreeObjectInstance(stub);
  const rt::HWND wnd = AllocateHWnd([](TMessage&) {});
  EXPECT_NE(wnd, 0u);
  DeallocateHWnd(wnd);
}

// The runtime checks its folder once per process, so a process of its own sees the refusal.
TEST(WindowBindingFailureTest, AWindowThatCannotBeCreatedRaisesEOSErrorInWordsAndReturnsTheStub) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        char folder[] = "/tmp/ketra-open-XXXXXX";
        if (mkdtemp(folder) == nullptr || chmod(folder, 0777) != 0) _exit(10);
        setenv("KETRA_RUNTIME_DIR", folder, 1);
        int verdict = 11;
        try {
          AllocateHWnd([](TMessage&) {});
        } catch (const EOSError& error) {
          std::fprintf(stderr, "%s\n", error.Message().c_str());
          verdict = error.ErrorCode() == rt::ERROR_RUNTIME_UNAVAILABLE ? 0 : 12;
        }
        rmdir(folder);
        // The stub taken for the window is back: the whole pool can be taken.
        for (std::size_t i = 0; i < kObjectInstanceCount && verdict == 0; ++i) {
          try {
            MakeObjectInstance([](TMessage&) {});
          } catch (const Exception&) {
            verdict = 13;
          }
        }
        std::fflush(stderr);
        _exit(verdict);
      },
      ::testing::ExitedWithCode(0),
      "Cannot create a hidden window: the runtime folder or its sockets cannot be used");
}

}  // namespace
}  // namespace ketra::classes
