// A manual-reset event: once SetEvent has run, every WaitFor returns at once until ResetEvent.
// It is created clear. Waiters block in the kernel (a futex on the state word), never poll.
// Any thread may set, reset and wait.
#pragma once

#include <atomic>
#include <cstdint>

#include "classes/object.h"
#include "runtime/base/types.h"

namespace ketra::classes {

enum TWaitResult { wrSignaled, wrTimeout };

class TSimpleEvent : public TObject {
 public:
  TSimpleEvent() = default;

  void SetEvent();
  void ResetEvent();

  // Waits at most timeoutMs milliseconds (rt::INFINITE: without limit).
  TWaitResult WaitFor(unsigned timeoutMs = rt::INFINITE);

 private:
  std::atomic<std::uint32_t> signaled_{0};  // 0 clear, 1 set; shared by every thread
};

}  // namespace ketra::classes
