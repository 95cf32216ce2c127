// Waits on another thread with a bound of their own, so that a hang fails the test with words
// naming what it waited for instead of running into CTest's time-out without a word.
//
// A wait that runs out cannot simply return: the thread it waited for still runs, on the test's
// locals, and the next wait (or a destructor's join) would hang in its turn. So a wait past its
// bound reports the failure and aborts the test program. In ketra_test_bounded_wait (which
// ketra_test_support brings). Any thread may wait with these; each wait belongs to its caller.
//
//   const HWND hwnd = Await(created.get_future(), "the owner's window");
//   Join(sender, "the sender's end");
//   WaitForEnd(*worker, "the worker's end");
//   WithinBound("the last post", [&] { done.wait(); });
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "support/generous_bound.h"

namespace ketra::test {

// Fails the running test naming `what` and aborts the program.
[[noreturn]] void FailWaiting(const std::string& what, std::chrono::milliseconds bound);

// While it lives, a watchdog thread fails the test (FailWaiting) once `bound` has passed. For
// blocking calls that take no time-out of their own: a join, a latch, TThread::WaitFor.
// Made and destroyed by the waiting thread; the watchdog only reads the shared State.
class WaitBound {
 public:
  explicit WaitBound(std::string what, std::chrono::milliseconds bound = kGenerous);
  ~WaitBound();  // the wait has ended: the watchdog stops
  WaitBound(const WaitBound&) = delete;
  WaitBound& operator=(const WaitBound&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::thread watchdog_;
};

// Runs `wait` under a WaitBound and returns what it returns.
template <class Wait>
decltype(auto) WithinBound(const std::string& what, Wait&& wait, std::chrono::milliseconds bound = kGenerous) {
  const WaitBound watchdog(what, bound);
  return std::forward<Wait>(wait)();
}

// The future's value (or its exception), once ready.
template <class T>
T Await(std::future<T> future, const std::string& what, std::chrono::milliseconds bound = kGenerous) {
  if (future.wait_for(bound) != std::future_status::ready) FailWaiting(what, bound);
  return future.get();
}

// Returns once a thread object (anything with WaitFor(), as the class layer's TThread) has ended.
template <class ThreadObject>
void WaitForEnd(ThreadObject& thread, const std::string& what, std::chrono::milliseconds bound = kGenerous) {
  WithinBound(what, [&] { thread.WaitFor(); }, bound);
}

// Joins `thread`.
inline void Join(std::thread& thread, const std::string& what, std::chrono::milliseconds bound = kGenerous) {
  WithinBound(what, [&] { thread.join(); }, bound);
}

}  // namespace ketra::test
