// A thread object: a POSIX thread that runs the object's Execute.
//
// Lifecycle: constructed (no thread yet) -> started (AfterConstruction starts the worker unless
// the object was created suspended; Start starts a suspended one) -> finished (Execute has
// returned or thrown; an exception leaving Execute is kept in FatalException) -> joined (WaitFor
// or destruction) -> freed. Create objects with Create<T>(...) so that the worker starts only
// once the most-derived object is complete.
//
// Terminate only sets a flag that Execute is expected to look at; it wakes nothing.
// WaitFor on the main thread keeps running queued Synchronize requests while it waits, so a
// worker that synchronizes while the main thread waits for it cannot deadlock the two.
//
// Thread rules: Start, WaitFor and destruction from any thread but the worker itself (WaitFor
// from the worker raises EThread); Terminate, Terminated, Finished, ThreadID from any thread;
// Synchronize from any thread.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "classes/object.h"
#include "classes/synchronize.h"
#include "sys/wake_fd.h"

namespace ketra::classes {

class TThread : public TObject {
 public:
  explicit TThread(bool CreateSuspended);
  // A worker still running is terminated and waited for, as the platform does; Free does this
  // in BeforeDestruction already, while the derived parts of the object still exist. A thread
  // that was never started is destroyed without waiting.
  ~TThread() override;

  void AfterConstruction() override;
  void BeforeDestruction() override;

  // Starts a thread created suspended; EThread "Thread creation error: <reason>" if the system
  // refuses, EThread if it was started already.
  void Start();
  void Resume() { Start(); }

  void Terminate() { terminated_.store(true, std::memory_order_release); }
  bool Terminated() const { return terminated_.load(std::memory_order_acquire); }

  // Returns once the worker has ended. See the header's paragraph for the main thread.
  void WaitFor();

  // Runs the method on the main thread while the caller waits (at once on the main thread);
  // an exception thrown by the method is raised again here.
  void Synchronize(const std::function<void()>& method) { ::ketra::classes::Synchronize(method); }
  template <class T>
  void Synchronize(void (T::*method)());

  // The exception that left Execute, or null. Read it after WaitFor.
  std::exception_ptr FatalException() const { return fatalException_; }

  // When set, the worker frees the object itself after Execute; nobody may then hold or wait
  // for it. Off by default.
  bool FreeOnTerminate() const { return freeOnTerminate_.load(std::memory_order_acquire); }
  void SetFreeOnTerminate(bool value) { freeOnTerminate_.store(value, std::memory_order_release); }

  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  bool Started() const { return started_.load(std::memory_order_acquire); }

  // The worker's kernel thread id (as gettid), 0 while not started.
  std::uint32_t ThreadID() const;

  // Process-wide stack size for threads started from now on; 0 = the system's default.
  // Lets tests make thread creation fail for real with a size the system cannot provide.
  static void SetDefaultStackSize(std::size_t bytes);

 protected:
  virtual void Execute() = 0;

 private:
  static void* ThreadProc(void* self);
  void Join();

  const bool createSuspended_;
  std::atomic<bool> terminated_{false};       // set by anyone, read by the worker
  std::atomic<bool> started_{false};          // set once by the starting thread
  std::atomic<bool> finished_{false};         // set once by the worker as its last act on Execute
  std::atomic<bool> freeOnTerminate_{false};
  mutable std::atomic<std::uint32_t> threadId_{0};  // published by the worker when it begins
  std::atomic<std::uint32_t> startReturned_{0};     // Start is done with the object (futex word)
  std::exception_ptr fatalException_;         // written by the worker before finished_
  pthread_t handle_{};                        // written by the starting thread in Start
  std::unique_ptr<sys::WakeFd> finishedSignal_;  // readable once Execute is over
  std::once_flag joinOnce_;                   // the pthread is joined exactly once
};

template <class T>
void TThread::Synchronize(void (T::*method)()) {
  static_assert(std::is_base_of_v<TThread, T>, "Synchronize takes a method of this thread class");
  struct Call {
    T* self;
    void (T::*method)();
  } call{static_cast<T*>(this), method};
  detail::SynchronizeCall([](void* context) {
    auto* c = static_cast<Call*>(context);
    (c->self->*c->method)();
  }, &call);
}

}  // namespace ketra::classes
