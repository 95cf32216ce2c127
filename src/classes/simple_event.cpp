#include "classes/simple_event.h"

#include <chrono>

#include "classes/futex.h"

namespace ketra::classes {

void TSimpleEvent::SetEvent() {
  if (signaled_.exchange(1, std::memory_order_acq_rel) == 0) futex::WakeAll(&signaled_);
}

void TSimpleEvent::ResetEvent() { signaled_.store(0, std::memory_order_release); }

TWaitResult TSimpleEvent::WaitFor(unsigned timeoutMs) {
  if (signaled_.load(std::memory_order_acquire) != 0) return wrSignaled;
  if (timeoutMs == 0) return wrTimeout;
  futex::Deadline deadline;
  if (timeoutMs != rt::INFINITE) {
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  }
  while (signaled_.load(std::memory_order_acquire) == 0) {
    if (!futex::WaitWhileEqual(signaled_, 0, deadline)) {
      // Time is up; a SetEvent that raced with the time-out still counts.
      return signaled_.load(std::memory_order_acquire) != 0 ? wrSignaled : wrTimeout;
    }
  }
  return wrSignaled;
}

}  // namespace ketra::classes
