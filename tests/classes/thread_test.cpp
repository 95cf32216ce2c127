// TThread: start after full construction, Execute's exception kept, Synchronize both ways,
// WaitFor serving Synchronize on the main thread, creation failure, and destruction.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "classes/exception.h"
#include "classes/simple_event.h"
#include "classes/synchronize.h"
#include "classes/thread.h"
#include "support/bounded_wait.h"

namespace ketra::classes {
using test::Join;
using test::WaitForEnd;
namespace {

// Takes worker threads through their life: built, started at once or on demand, ended by return,
// exception or Terminate, then waited for and freed. Most bodies are lambdas that TBodyThread runs
// and that write to the test's locals, which are read once WaitForEnd has returned. On the main
// thread that wait also serves Synchronize, so a worker blocked in a request can finish. Where a
// test must catch a worker in mid-run, the body first sets a TSimpleEvent and the test waits for
// it, with this bound.
constexpr unsigned kGenerousMs = 30'000;

std::uint32_t Tid() { return static_cast<std::uint32_t>(gettid()); }

// A thread whose body is given by the test.
class TBodyThread : public TThread {
 public:
  using Body = std::function<void(TBodyThread&)>;
  // body_ is set after the base constructor has run, even when CreateSuspended is false. That
  // works because the worker starts only once the whole object is built.
  TBodyThread(bool CreateSuspended, Body body) : TThread(CreateSuspended), body_(std::move(body)) {}

 protected:
  void Execute() override { body_(*this); }

 private:
  Body body_;
};

// The worker may enter the body before the caller's variable holds the result, so a body reaches
// its thread through the parameter, not through that variable.
TOwned<TBodyThread> StartBody(TBodyThread::Body body) {
  return CreateOwned<TBodyThread>(false, std::move(body));
}

// --- start -----------------------------------------------------------------------------------

// Everything Execute uses is set up by the most-derived constructor, after the base's.
class TFullyBuiltThread : public TThread {
 public:
  // A worker started by the base constructor would find value_ still 0 and ready_ still null. The
  // flag begins as true, so the test passes only if Started() really answered false here.
  TFullyBuiltThread() : TThread(false) {
    startedDuringConstruction = Started();
    ready_ = std::make_unique<TSimpleEvent>();
    value_ = 1234;
  }
  bool startedDuringConstruction = true;
  int seenValue = 0;

 protected:
  void Execute() override {
    seenValue = value_;
    ready_->SetEvent();
  }

 private:
  std::unique_ptr<TSimpleEvent> ready_;
  int value_ = 0;
};

TEST(ThreadTest, WorkerStartsOnlyOnceTheMostDerivedObjectIsBuilt) {
  TOwned<TFullyBuiltThread> thread = CreateOwned<TFullyBuiltThread>();
  WaitForEnd(*thread, "the worker's end");
  EXPECT_FALSE(thread->startedDuringConstruction);
  EXPECT_EQ(thread->seenValue, 1234);
  EXPECT_TRUE(thread->Finished());
  EXPECT_EQ(thread->FatalException(), nullptr);
}

TEST(ThreadTest, SuspendedThreadRunsOnlyAfterStartOrResume) {
  for (const bool useResume : {false, true}) {
    SCOPED_TRACE(useResume ? "Resume" : "Start");
    std::uint32_t executeTid = 0;
    TOwned<TBodyThread> thread =
        CreateOwned<TBodyThread>(true, [&](TBodyThread&) { executeTid = Tid(); });
    EXPECT_FALSE(thread->Started());
    EXPECT_FALSE(thread->Finished());
    EXPECT_EQ(thread->ThreadID(), 0u);
    if (useResume) {
      thread->Resume();
    } else {
      thread->Start();
    }
    EXPECT_TRUE(thread->Started());
    // Read before the wait, so the id must be known as soon as Start or Resume returns, not only
    // after Execute has run.
    const std::uint32_t id = thread->ThreadID();
    WaitForEnd(*thread, "the worker's end");
    EXPECT_EQ(executeTid, id);
    EXPECT_NE(id, Tid());
    // A thread starts once: even after its end a second Start is refused.
    EXPECT_THROW(thread->Start(), EThread);
  }
}

// Sets `gone` when the calling thread exits, after Execute and every thread_local of it: a
// joiner of the thread is sure to see it set, someone who only saw Execute end is not.
void MarkThreadExit(std::atomic<bool>& gone) {
  struct OnExit {
    std::atomic<bool>* gone = nullptr;
    ~OnExit() {
      // The pointer is null between the construction of the thread_local and the assignment that
      // follows it.
      if (gone != nullptr) gone->store(true);
    }
  };
  // Built on a thread's first pass through here and destroyed when that thread exits, which is
  // when the flag is set. The flag must therefore outlive the thread.
  thread_local OnExit onExit;
  onExit.gone = &gone;
}

TEST(ThreadTest, TerminatedBeforeStartSkipsExecute) {
  bool ran = false;
  TOwned<TBodyThread> thread = CreateOwned<TBodyThread>(true, [&](TBodyThread&) { ran = true; });
  thread->Terminate();
  EXPECT_TRUE(thread->Terminated());
  // Start is still accepted after Terminate. The thread goes through its normal end and counts as
  // finished, with the body left out.
  thread->Start();
  WaitForEnd(*thread, "the worker's end");
  EXPECT_FALSE(ran);
  EXPECT_TRUE(thread->Finished());
}

TEST(ThreadTest, TerminateSetsTheFlagThatExecuteSees) {
  TSimpleEvent running;
  TOwned<TBodyThread> thread = StartBody([&](TBodyThread& self) {
    running.SetEvent();
    while (!self.Terminated()) std::this_thread::yield();
  });
  // Terminate must not come before Execute has begun, or the body would be skipped as in the test
  // above and the loop would prove nothing.
  ASSERT_EQ(running.WaitFor(kGenerousMs), wrSignaled);
  EXPECT_FALSE(thread->Terminated());
  thread->Terminate();
  WaitForEnd(*thread, "the worker's end");
  EXPECT_TRUE(thread->Finished());
}

// --- failures --------------------------------------------------------------------------------

struct NotAStdException {
  int code;
};

// One way for Execute to fail: raise runs on the worker, check runs on the test's thread with the
// exception that was kept. The name becomes part of the test's name, so it must be unique and made
// of letters and digits.
struct ExecuteFailure {
  const char* name;
  std::function<void()> raise;
  std::function<void(std::exception_ptr)> check;
};

// Lets googletest print the case by name; otherwise it would dump the bytes of the struct.
void PrintTo(const ExecuteFailure& f, std::ostream* os) { *os << f.name; }

class ExecuteExceptionTest : public ::testing::TestWithParam<ExecuteFailure> {};

TEST_P(ExecuteExceptionTest, ExceptionLeavingExecuteIsKeptInTheObject) {
  TOwned<TBodyThread> thread = StartBody([&](TBodyThread&) { GetParam().raise(); });
  WaitForEnd(*thread, "the worker's end");
  EXPECT_TRUE(thread->Finished());
  // Has to stop the test on failure, because check rethrows the pointer and rethrowing a null one
  // is undefined.
  ASSERT_NE(thread->FatalException(), nullptr);
  GetParam().check(thread->FatalException());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ExecuteExceptionTest,
    ::testing::Values(
        ExecuteFailure{"RuntimeError", [] { throw std::runtime_error("boom"); },
                       [](std::exception_ptr e) {
                         try {
                           // An exception_ptr can be examined only by throwing it again. An
                           // exception of another type would pass the handler and leave the test
                           // body, which googletest reports as a failure.
                           std::rethrow_exception(e);
                         } catch (const std::runtime_error& error) {
                           EXPECT_STREQ(error.what(), "boom");
                         }
                       }},
        ExecuteFailure{"ClassLayerException", [] { throw EOSError(1400, "no window"); },
                       [](std::exception_ptr e) {
                         try {
                           std::rethrow_exception(e);
                         } catch (const EOSError& error) {
                           EXPECT_EQ(error.ErrorCode(), 1400u);
                           EXPECT_EQ(error.Message(), "no window");
                         }
                       }},
        ExecuteFailure{"NotDerivedFromStdException", [] { throw NotAStdException{7}; },
                       [](std::exception_ptr e) {
                         try {
                           std::rethrow_exception(e);
                         } catch (const NotAStdException& error) {
                           EXPECT_EQ(error.code, 7);
                         }
                       }}),
    [](const ::testing::TestParamInfo<ExecuteFailure>& param) { return param.param.name; });

// A thread whose body would tell if it ever ran, and whose destruction is recorded.
class TNeverRuns : public TThread {
 public:
  // Holds a reference to the test's flag, so the destructor's mark can still be read when the
  // object is gone.
  explicit TNeverRuns(bool& destroyed) : TThread(false), destroyed_(destroyed) {}
  ~TNeverRuns() override { destroyed_ = true; }

 protected:
  void Execute() override { ADD_FAILURE() << "Execute ran although creation failed"; }

 private:
  bool& destroyed_;
};

TEST(ThreadTest, CreationFailureRaisesEThreadWithTheSystemsWordsAndFreesTheObject) {
  // No system provides a stack of 2^62 bytes: pthread_create fails for real with EAGAIN.
  TThread::SetDefaultStackSize(std::size_t{1} << 62);
  bool destroyed = false;
  TNeverRuns* thread = nullptr;
  try {
    thread = Create<TNeverRuns>(destroyed);
    ADD_FAILURE() << "creation succeeded";
  } catch (const EThread& error) {
    EXPECT_EQ(error.Message(), std::string("Thread creation error: ") + std::strerror(EAGAIN));
  }
  // The stack size is a static setting shared by later threads, so it goes back to the default
  // before the next one is created.
  TThread::SetDefaultStackSize(0);
  EXPECT_EQ(thread, nullptr);
  EXPECT_TRUE(destroyed) << "the half-made object must be destroyed, without waiting";

  bool ran = false;
  // The temporary owner lives until the end of this full expression, so the thread object outlasts
  // the wait.
  WaitForEnd(*StartBody([&](TBodyThread&) { ran = true; }), "the worker's end");
  EXPECT_TRUE(ran) << "creation works again with the default stack size";
}

// --- Synchronize -----------------------------------------------------------------------------

TEST(ThreadTest, SynchronizeFromTheWorkerRunsOnTheMainThreadAndReturnsAfterIt) {
  const std::uint32_t mainTid = Tid();
  std::uint32_t methodTid = 0;
  bool methodSawMain = false;
  int writtenByMain = 0;
  int seenByWorker = 0;
  TOwned<TBodyThread> thread = StartBody([&](TBodyThread& self) {
    self.Synchronize([&] {
      methodTid = Tid();
      methodSawMain = IsMainThread();
      writtenByMain = 99;
    });
    // Gives 99 only if Synchronize held the worker until the method had finished; returning early
    // could leave 0 here.
    seenByWorker = writtenByMain;
  });
  WaitForEnd(*thread, "the worker's end");
  EXPECT_EQ(thread->FatalException(), nullptr);
  EXPECT_EQ(methodTid, mainTid);
  EXPECT_TRUE(methodSawMain);
  EXPECT_EQ(seenByWorker, 99);
}

// The shape the application's worker has: parameterless methods run through Synchronize.
class TCountingThread : public TThread {
 public:
  TCountingThread(int& count, int rounds) : TThread(false), count_(count), rounds_(rounds) {}
  void UpdateCount() {
    EXPECT_TRUE(IsMainThread());
    ++count_;
  }

 protected:
  void Execute() override {
    // Each round blocks until the main thread has run UpdateCount, so 2000 rounds need 2000
    // separate servings and the count needs no lock.
    for (int i = 0; i < rounds_; ++i) Synchronize(&TCountingThread::UpdateCount);
  }

 private:
  int& count_;  // main thread only
  int rounds_;
};

TEST(ThreadTest, WaitForOnTheMainThreadKeepsServingSynchronizeUntilTheWorkerEnds) {
  int count = 0;
  constexpr int kRounds = 2000;
  TOwned<TCountingThread> thread = CreateOwned<TCountingThread>(count, kRounds);
  WaitForEnd(*thread, "the worker's end");
  EXPECT_EQ(count, kRounds);
  EXPECT_EQ(thread->FatalException(), nullptr);
}

TEST(ThreadTest, WaitForServesTheRequestsOfOtherThreadsToo) {
  // The main thread waits for A; B synchronizes meanwhile, and A ends only after B's request.
  TSimpleEvent bDone;
  int servedForB = 0;
  TOwned<TBodyThread> b = StartBody([&](TBodyThread& self) {
    self.Synchronize([&] { ++servedForB; });
    bDone.SetEvent();
  });
  // A waits for bDone, which B sets only after its request was served. If the main thread served
  // A's requests alone, all three would be stuck. The event is declared before both threads and so
  // is destroyed after them.
  TOwned<TBodyThread> a = StartBody([&](TBodyThread&) { bDone.WaitFor(rt::INFINITE); });
  WaitForEnd(*a, "worker A's end");
  EXPECT_EQ(servedForB, 1);
  WaitForEnd(*b, "worker B's end");
}

struct Refusal {
  std::string what;
};

TEST(ThreadTest, SynchronizeRaisesTheMethodsExceptionAgainInTheWorker) {
  std::string caughtMessage;
  int caughtRefusal = 0;
  TOwned<TBodyThread> thread = StartBody([&](TBodyThread& self) {
    try {
      self.Synchronize([] { throw EThread("refused on main"); });
    } catch (const EThread& error) {
      caughtMessage = error.Message();
    }
    try {
      self.Synchronize([] { throw Refusal{"not a std::exception"}; });
    } catch (const Refusal& refusal) {
      // Tells three outcomes apart: 1 for the payload intact, -1 for a changed text, and 0 if
      // nothing was caught.
      caughtRefusal = refusal.what == "not a std::exception" ? 1 : -1;
    }
    // Left uncaught: ends Execute and is kept, as an exception from a handler would be.
    self.Synchronize([] { throw std::logic_error("kept"); });
    ADD_FAILURE() << "Synchronize returned normally after the method threw";
  });
  WaitForEnd(*thread, "the worker's end");
  EXPECT_EQ(caughtMessage, "refused on main");
  EXPECT_EQ(caughtRefusal, 1);
  ASSERT_NE(thread->FatalException(), nullptr);
  EXPECT_THROW(std::rethrow_exception(thread->FatalException()), std::logic_error);
}

TEST(ThreadTest, SynchronizeOnTheMainThreadRunsAtOnce) {
  // Stays suspended throughout: a call from the main thread needs no running worker.
  TOwned<TBodyThread> idle = CreateOwned<TBodyThread>(true, [](TBodyThread&) {});
  std::vector<std::string> order;
  idle->Synchronize([&] {
    order.push_back("outer");
    idle->Synchronize([&] { order.push_back("nested"); });
  });
  order.push_back("returned");
  // "nested" before "returned" shows that the inner call ran inside the outer one instead of being
  // queued for later.
  EXPECT_EQ(order, (std::vector<std::string>{"outer", "nested", "returned"}));
  EXPECT_THROW(idle->Synchronize([] { throw EThread("direct"); }), EThread);
}

TEST(ThreadTest, MethodRunOnMainCanItselfSynchronizeWithoutDeadlock) {
  int depth = 0;
  TOwned<TBodyThread> thread = StartBody([&](TBodyThread& self) {
    self.Synchronize([&] {
      // Makes depth 1, and the nested call makes it 2. Were that call queued, the main thread
      // would be waiting for itself.
      ++depth;
      self.Synchronize([&] { ++depth; });  // already on the main thread: runs at once
    });
  });
  WaitForEnd(*thread, "the worker's end");
  EXPECT_EQ(depth, 2);
}

// --- WaitFor ---------------------------------------------------------------------------------

TEST(ThreadTest, WaitForRefusesTheWorkerItselfAndAThreadNeverStarted) {
  std::string refusal;
  TOwned<TBodyThread> thread = StartBody([&](TBodyThread& self) {
    try {
      // Waiting here would last forever, since the thread can't end while it waits. The refusal is
      // caught inside the body, so its text can be compared later.
      self.WaitFor();
    } catch (const EThread& error) {
      refusal = error.Message();
    }
  });
  WaitForEnd(*thread, "the worker's end");
  EXPECT_EQ(refusal, "A thread cannot wait for its own end");

  TOwned<TBodyThread> suspended = CreateOwned<TBodyThread>(true, [](TBodyThread&) {});
  EXPECT_THROW(suspended->WaitFor(), EThread);
}

TEST(ThreadTest, WaitForFromAnotherThreadAndAgainFromMainBothReturn) {
  TSimpleEvent go;
  TOwned<TBodyThread> worker = StartBody([&](TBodyThread&) { go.WaitFor(rt::INFINITE); });
  bool otherReturned = false;
  std::thread other([&] {
    WaitForEnd(*worker, "the worker's end");
    otherReturned = worker->Finished();
  });
  // The two waiters may arrive in either order, or after the worker has ended; each wait must
  // return in all these cases.
  go.SetEvent();
  WaitForEnd(*worker, "the worker's end");
  Join(other, "the other thread's end");
  EXPECT_TRUE(otherReturned);
  WaitForEnd(*worker, "the worker's end");  // once more: still returns at once
  EXPECT_TRUE(worker->Finished());
}

TEST(ThreadTest, ThreadIdIsTheWorkersKernelThreadId) {
  std::uint32_t inside = 0;
  TOwned<TBodyThread> thread = StartBody([&](TBodyThread&) { inside = Tid(); });
  const std::uint32_t id = thread->ThreadID();  // may be asked before the worker ran
  WaitForEnd(*thread, "the worker's end");
  EXPECT_EQ(id, inside);
  EXPECT_NE(id, Tid());
}

// --- destruction -----------------------------------------------------------------------------

// Execute keeps using a member of the most-derived class until it sees Terminated.
class TBusyUntilTerminated : public TThread {
 public:
  TBusyUntilTerminated(std::vector<std::string>& log, std::mutex& mutex, TSimpleEvent& running)
      : TThread(false), log_(log), mutex_(mutex), running_(running) {}
  // Reports "some" only if Execute had already added its tick, so the entry tells whether the
  // derived members outlived the body.
  ~TBusyUntilTerminated() override {
    std::lock_guard lock(mutex_);
    log_.push_back("derived destructor, ticks " + std::string(ticks_.empty() ? "none" : "some"));
  }

 protected:
  void Execute() override {
    running_.SetEvent();
    while (!Terminated()) std::this_thread::yield();
    ticks_.push_back(1);  // the derived member must still exist here
    std::lock_guard lock(mutex_);
    log_.push_back("execute ended");
  }

 private:
  std::vector<std::string>& log_;
  std::mutex& mutex_;
  TSimpleEvent& running_;
  std::vector<int> ticks_;
};

TEST(ThreadTest, FreeingARunningThreadTerminatesAndWaitsBeforeTheDerivedPartsGo) {
  std::vector<std::string> log;
  std::mutex mutex;
  TSimpleEvent running;
  TBusyUntilTerminated* thread = Create<TBusyUntilTerminated>(log, mutex, running);
  // Ensures Execute has been entered. Terminated earlier, it would be skipped and the log would
  // lack "execute ended".
  ASSERT_EQ(running.WaitFor(kGenerousMs), wrSignaled);
  thread->Free();
  // Read without the mutex: Free has waited for the worker, so nobody else writes the log.
  EXPECT_EQ(log, (std::vector<std::string>{"execute ended", "derived destructor, ticks some"}));
}

TEST(ThreadTest, DeletingARunningThreadWithoutFreeStillTerminatesAndJoins) {
  TSimpleEvent running;
  std::atomic<bool> workerGone{false};
  std::unique_ptr<TBodyThread> thread(Create<TBodyThread>(false, [&](TBodyThread& self) {
    // Armed before the event is set, so the exit mark is in place by the time the main thread goes
    // on to delete the object.
    MarkThreadExit(workerGone);
    running.SetEvent();
    while (!self.Terminated()) std::this_thread::yield();
  }));
  ASSERT_EQ(running.WaitFor(kGenerousMs), wrSignaled);
  thread.reset();  // would hang if the worker were not told to stop
  EXPECT_TRUE(workerGone.load()) << "the worker was not joined before its object went";
}

TEST(ThreadTest, FreeingAFinishedThreadThatNobodyWaitedForJoinsIt) {
  TSimpleEvent nearlyDone;
  std::atomic<bool> workerGone{false};
  TBodyThread* thread = Create<TBodyThread>(false, [&](TBodyThread&) {
    MarkThreadExit(workerGone);
    nearlyDone.SetEvent();
  });
  ASSERT_EQ(nearlyDone.WaitFor(kGenerousMs), wrSignaled);
  thread->Free();
  // The flag is set at thread exit, after Execute, so seeing it right after Free shows a real join
  // and not just the end of the body.
  EXPECT_TRUE(workerGone.load()) << "the worker was not joined before its object went";
}

TEST(ThreadTest, ANeverStartedThreadIsFreedWithoutWaiting) {
  bool ran = false;
  TBodyThread* thread = Create<TBodyThread>(true, [&](TBodyThread&) { ran = true; });
  // There is no worker to end here, so a Free that waited for one would hang.
  thread->Free();
  EXPECT_FALSE(ran);
}

// Reports on which threads it ran and was destroyed.
class TSelfFreeing : public TThread {
 public:
  // Created suspended so that FreeOnTerminate can be set before the worker runs; a worker already
  // started could end before the flag was seen.
  TSelfFreeing(TSimpleEvent& destroyed, std::uint32_t& executedOn, std::uint32_t& destroyedOn)
      : TThread(true), destroyed_(destroyed), executedOn_(executedOn), destroyedOn_(destroyedOn) {}
  ~TSelfFreeing() override {
    // The id is stored before the event is set, because the test reads it as soon as the event
    // wakes it.
    destroyedOn_ = Tid();
    destroyed_.SetEvent();
  }

 protected:
  void Execute() override { executedOn_ = Tid(); }

 private:
  TSimpleEvent& destroyed_;
  std::uint32_t& executedOn_;
  std::uint32_t& destroyedOn_;
};

TEST(ThreadTest, FreeOnTerminateIsOffByDefaultAndWhenSetTheWorkerFreesTheObject) {
  TSimpleEvent destroyed;
  std::uint32_t executedOn = 0;
  std::uint32_t destroyedOn = 0;
  // A raw pointer, since an owning one would free the object a second time after the worker has
  // done so.
  TSelfFreeing* thread = Create<TSelfFreeing>(destroyed, executedOn, destroyedOn);
  EXPECT_FALSE(thread->FreeOnTerminate());
  thread->SetFreeOnTerminate(true);
  thread->Start();
  thread = nullptr;  // the worker owns it now and may free it at any moment
  ASSERT_EQ(destroyed.WaitFor(kGenerousMs), wrSignaled);
  // Rules out a match of two untouched zeros in the comparison that follows.
  EXPECT_NE(executedOn, 0u);
  EXPECT_EQ(destroyedOn, executedOn);
}

}  // namespace
}  // namespace ketra::classes
