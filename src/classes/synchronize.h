// The main thread's side of Synchronize: other threads hand it methods to run and wait.
//
// One process-wide queue of requests, lock-free, filled by any thread and emptied only by the
// main thread in CheckSynchronize. A request lives on the stack of the thread that waits for it,
// so queueing allocates nothing; the waiter sleeps on a futex until the main thread has run the
// method. The main thread learns of new requests through SynchronizeWakeFd(), an eventfd that
// becomes readable when a request is queued; wakes are coalesced (one eventfd write until the
// main thread has looked again), so a busy stream of requests costs one write per batch.
// An event loop watches the fd and calls CheckSynchronize when it is readable; TThread::WaitFor
// on the main thread does the same while it waits.
#pragma once

#include <cstdint>

#include "sys/thread_checker.h"

#include <functional>

namespace ketra::classes {

// Records the calling thread as the main thread. Until called, the main thread is the process's
// initial thread.
void SetMainThread();
bool IsMainThread();
// The main thread's kernel id (the process id until SetMainThread).
std::uint32_t MainThreadId();

// Main thread only (EThread otherwise): runs every queued request, oldest first, and releases
// each waiter; an exception thrown by a method goes back to its waiter, never out of here.
// Drains the wake fd. Returns whether it ran any request.
bool CheckSynchronize();

// Readable while requests may be waiting. Never closed.
int SynchronizeWakeFd();

// Runs `method` on the main thread and returns after it has run; on the main thread itself it
// runs at once. An exception thrown by the method is raised again here.
void Synchronize(const std::function<void()>& method);

namespace detail {
// The allocation-free form the others are built on: calls invoke(context) on the main thread.
void SynchronizeCall(void (*invoke)(void* context), void* context);
}  // namespace detail

}  // namespace ketra::classes

// At a "main thread only" entry point: in debug and sanitizer builds, stops the program with the
// function's name when another thread calls it (see sys/thread_checker.h).
#if defined(KETRA_THREAD_CHECKS) && KETRA_THREAD_CHECKS
#define KETRA_ASSERT_MAIN_THREAD()                                                                      \
  do {                                                                                                  \
    if (!::ketra::classes::IsMainThread()) ::ketra::sys::ThreadRuleBroken(__func__, ::ketra::classes::MainThreadId()); \
  } while (false)
#else
#define KETRA_ASSERT_MAIN_THREAD() \
  do {                             \
  } while (false)
#endif
