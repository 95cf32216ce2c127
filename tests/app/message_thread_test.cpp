// TWMThread on its own: start-up hand-over, the ways its loop ends, messages without a handler,
// broadcasts, exceptions from synchronized methods, and handlers found in an ancestor's table.
// Clients are real ketra-send processes; waits are on events with generous bounds.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "SUnit2.h"
#include "classes/simple_event.h"
#include "client_run.h"
#include "support/event_wait.h"
#include "forms/edit.h"
#include "runtime/window_messages.h"
#include "server_window_fixture.h"
#include "support/bounded_wait.h"

namespace ketra::test {
namespace {

using classes::TObject;
using classes::TSimpleEvent;
using classes::wrSignaled;
using classes::wrTimeout;

constexpr unsigned kBoundMs = 30'000;

// A worker created suspended, so that its notifications are assigned before it runs; the test
// learns of its loop's end through OnLoopEnd.
struct Worker {
  Worker() : thread(classes::Create<TWMThread>(true)) {
    thread->SetOnLoopEnd([this](TObject*) { loopEnded.SetEvent(); });
  }
  ~Worker() {
    if (!thread->Finished()) {
      thread->PostClose();
    }
    WaitForEnd(*thread, "the worker's end");
    thread->Free();
  }
  rt::HWND Start() {
    thread->Start();
    thread->WaitReady(kBoundMs);
    return thread->Wnd();
  }
  bool LoopEnded() { return loopEnded.WaitFor(kBoundMs) == wrSignaled; }

  TSimpleEvent loopEnded;
  TWMThread* thread;
};

ClientResult Client(std::initializer_list<QString> args) { return RunClient(args); }

// Sees FEvent from inside, to tell when readiness is signalled relative to OnLoopStart.
class TObservedThread : public TWMThread {
 public:
  using TWMThread::TWMThread;
  bool ReadyAlready() { return FEvent->WaitFor(0) == wrSignaled; }
};

TEST(MessageThread, OnLoopStartRunsWithTheWindowAndBeforeReadiness) {
  auto* thread = classes::Create<TObservedThread>(true);
  std::atomic<bool> loopStartDone{false};
  std::atomic<bool> readyDuringLoopStart{true};
  std::atomic<rt::HWND> wndDuringLoopStart{0};
  thread->SetOnLoopStart([&](TObject* Sender) {
    EXPECT_EQ(Sender, thread);
    wndDuringLoopStart = thread->Wnd();
    readyDuringLoopStart = thread->ReadyAlready();
    loopStartDone = true;
  });
  thread->Start();
  thread->WaitReady(kBoundMs);
  EXPECT_TRUE(loopStartDone);  // WaitReady released only after OnLoopStart returned
  EXPECT_FALSE(readyDuringLoopStart);
  EXPECT_NE(wndDuringLoopStart.load(), 0u);
  EXPECT_EQ(wndDuringLoopStart.load(), thread->Wnd());
  thread->PostClose();
  WaitForEnd(*thread, "the worker's end");
  thread->Free();
}

// The event is never reset: every later wait returns at once. A broken event would hold each
// of these calls for the whole minute, and the helper thread would miss its bound.
TEST(MessageThread, WaitReadyAfterTheSignalReturnsAtOnceHoweverOften) {
  Worker worker;
  worker.Start();
  TSimpleEvent done;
  std::thread waiter([&] {
    for (int i = 0; i < 1000; ++i) worker.thread->WaitReady(60'000);
    done.SetEvent();
  });
  EXPECT_EQ(done.WaitFor(kBoundMs), wrSignaled);
  Join(waiter, "the waiter's end");
}

TEST(MessageThread, WaitReadyOnAWorkerThatNeverStartedRunsIntoItsTimeout) {
  auto* thread = classes::Create<TWMThread>(true);
  thread->WaitReady(1);
  EXPECT_EQ(thread->Wnd(), 0u);
  thread->Free();
}

// Every way a message ends the loop: the worker releases and destroys its window by itself.
TEST(MessageThread, LoopEndsOnCloseOrQuitMessages) {
  struct Case {
    const char* name;
    QStringList args;  // after the handle
  };
  const Case cases[] = {
      {"WM_CLOSE sent", {"--msg", "16"}},
      {"WM_CLOSE posted", {"--msg", "16", "--post"}},
      {"WM_QUIT posted to the window", {"--msg", "18", "--post"}},
      {"ketra-send --close", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Worker worker;
    const rt::HWND hwnd = worker.Start();
    QStringList args = c.args.isEmpty() ? QStringList{"--close", Handle(hwnd)}
                                        : QStringList{Handle(hwnd)} + c.args;
    const ClientResult reply = RunClient(args);
    ASSERT_TRUE(reply.ended);
    EXPECT_EQ(reply.exitCode, 0) << reply.err;
    EXPECT_TRUE(worker.LoopEnded());
    WaitForEnd(*worker.thread, "the worker's end");
    EXPECT_FALSE(rt::IsWindow(hwnd));
    EXPECT_FALSE(worker.thread->FatalException());
  }
}

TEST(MessageThread, QuitPostedToTheWorkersThreadEndsTheLoop) {
  Worker worker;
  const rt::HWND hwnd = worker.Start();
  ASSERT_TRUE(rt::PostThreadMessage(worker.thread->ThreadID(), rt::WM_QUIT, 0, 0));
  EXPECT_TRUE(worker.LoopEnded());
  WaitForEnd(*worker.thread, "the worker's end");
  EXPECT_FALSE(rt::IsWindow(hwnd));
}

TEST(MessageThread, PostCloseAfterTheWorkerEndedDoesNothing) {
  Worker worker;
  const rt::HWND hwnd = worker.Start();
  worker.thread->PostClose();
  WaitForEnd(*worker.thread, "the worker's end");
  EXPECT_FALSE(rt::IsWindow(hwnd));
  worker.thread->PostClose();
  worker.thread->PostClose();
  EXPECT_FALSE(worker.thread->FatalException());
}

// Messages that have no handler (and numbers whose low 16 bits are 0 or $C000 and above) are
// answered 0 and leave the worker running.
TEST(MessageThread, MessagesWithoutAHandlerAreAnsweredZero) {
  Worker worker;
  const rt::HWND hwnd = worker.Start();
  const rt::UINT numbers[] = {0x0000,     0x0001,     0x0002, 0x0082,     0x0401, 0x07FF,
                              0x0801,     0x7FFF,     0x8000, 0xC000,     0xC010, 0xFFFF,
                              0x00010000, 0x0001C800, 0x0011, 0x00020000};
  for (const rt::UINT n : numbers) {
    SCOPED_TRACE(n);
    const ClientResult reply = Client({Handle(hwnd), "--msg", QString::number(n)});
    ASSERT_TRUE(reply.ended);
    EXPECT_EQ(reply.exitCode, 0) << reply.err;
    EXPECT_EQ(reply.out, "result 0\n");
  }
  EXPECT_TRUE(rt::IsWindow(hwnd));
  EXPECT_FALSE(worker.thread->Finished());
}

// At log-off every top-level window is asked whether the session may end; the hidden worker
// window is one of them, and answers 0 like every message.
TEST(MessageThread, BroadcastQueryEndSessionReachesTheWindowAndIsAnsweredZero) {
  Worker worker;
  const rt::HWND hwnd = worker.Start();
  const ClientResult reply =
      Client({"--broadcast", "--msg", QString::number(rt::WM_QUERYENDSESSION), "--timeout",
              "30000"});
  ASSERT_TRUE(reply.ended);
  EXPECT_EQ(reply.exitCode, 0) << reply.err;
  EXPECT_NE(reply.out.find(std::to_string(hwnd) + " result 0\n"), std::string::npos) << reply.out;
  EXPECT_TRUE(rt::IsWindow(hwnd));
}

// A class below TWMThread with a table of its own: its handler raises from a synchronized
// method, and the numbers it does not bind are found in TWMThread's table.
constexpr rt::UINT WM_FAIL = 0x0900;

class TFailingThread : public TWMThread {
 public:
  using TWMThread::TWMThread;

 protected:
  void WMFail(classes::TMessage&) {
    Synchronize([] { throw std::runtime_error("update failed on the main thread"); });
  }

  KETRA_BEGIN_MESSAGE_MAP(TFailingThread, TWMThread)
    KETRA_MESSAGE_HANDLER(WM_FAIL, WMFail)
  KETRA_END_MESSAGE_MAP()
};

using DerivedThread = ServerWindowTest;

TEST_F(DerivedThread, HandlersOfTheAncestorClassAreFound) {
  auto* thread = classes::Create<TFailingThread>(false);
  thread->WaitReady(kBoundMs);
  const rt::HWND hwnd = thread->Wnd();
  const ClientResult count = Client({Handle(hwnd), "--msg", "2048", "--wparam", "2"});
  ASSERT_TRUE(count.ended);
  EXPECT_EQ(count.exitCode, 0) << count.err;
  EXPECT_EQ(Edit2Text(), "1");  // WMClientMsg of TWMThread
  const ClientResult close = Client({Handle(hwnd), "--msg", "16"});
  EXPECT_EQ(close.exitCode, 0) << close.err;  // WMClose of TWMThread
  WaitForEnd(*thread, "the worker's end");
  EXPECT_FALSE(rt::IsWindow(hwnd));
  EXPECT_FALSE(thread->FatalException());
  thread->Free();
}

TEST_F(DerivedThread, ExceptionInASynchronizedMethodEndsTheWorkerWithItsWindowReleased) {
  auto* thread = classes::Create<TFailingThread>(true);
  std::atomic<bool> loopEndRan{false};
  thread->SetOnLoopEnd([&](TObject*) { loopEndRan = true; });
  thread->Start();
  thread->WaitReady(kBoundMs);
  const rt::HWND hwnd = thread->Wnd();

  const ClientResult reply = Client({Handle(hwnd), "--msg", QString::number(WM_FAIL)});
  ASSERT_TRUE(reply.ended);  // the sender is released, not left hanging
  WaitForEnd(*thread, "the worker's end");
  EXPECT_FALSE(rt::IsWindow(hwnd));
  EXPECT_FALSE(loopEndRan);  // the region was left by the exception
  ASSERT_TRUE(thread->FatalException());
  try {
    std::rethrow_exception(thread->FatalException());
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "update failed on the main thread");
  }
  const ClientResult after = Client({Handle(hwnd), "--msg", "2048"});
  EXPECT_EQ(after.exitCode, 3);
  EXPECT_EQ(Edit1Text(), "Edit1");
  thread->Free();
}

}  // namespace
}  // namespace ketra::test
