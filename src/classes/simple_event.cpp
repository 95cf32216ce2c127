/*
 * Waiters sleep on the state word itself, so a set that lands just before the sleep makes the
 * futex wait return at once.
 */
#include "classes/simple_event.h"

#include "runtime/base/clock.h"
#include "sys/futex.h"

namespace ketra::classes {

void TSimpleEvent::SetEvent() {
  // Only the change from 0 to 1 needs a wake, since waiters sleep only on 0.
  if (signaled_.exchange(1, std::memory_order_acq_rel) == 0) sys::futex::WakeAll(&signaled_);
}

void TSimpleEvent::ResetEvent() { signaled_.store(0, std::memory_order_release); }

TWaitResult TSimpleEvent::WaitFor(unsigned timeoutMs) {
  if (signaled_.load(std::memory_order_acquire) != 0) return wrSignaled;
  if (timeoutMs == 0) return wrTimeout;
  // Fixed once, so early wake-ups in the loop cannot stretch the total wait.
  const sys::Deadline deadline = rt::DeadlineIn(timeoutMs);
  while (signaled_.load(std::memory_order_acquire) == 0) {
    if (sys::futex::TimedOut(sys::futex::Wait(signaled_, 0, deadline))) {
      // Time is up; a SetEvent that raced with the time-out still counts.
      return signaled_.load(std::memory_order_acquire) != 0 ? wrSignaled : wrTimeout;
    }
  }
  return wrSignaled;
}

}  // namespace ketra::classes
