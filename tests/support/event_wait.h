// Waiting in the main thread's Qt event loop for a condition, as the tests of the window and the
// benchmark's driver must: the workers' count updates and the client processes' output and
// ends are events of this loop, so the loop keeps running while they wait. Blocks in the loop
// (no polling, no sleeping); a timer only wakes it at the deadline. In ketra_test_event_loop.
#pragma once

#include <chrono>
#include <functional>

#include "support/generous_bound.h"

namespace ketra::test {

// True once `condition` holds; false if it still does not at the deadline.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds bound = kGenerous);

// Any thread: wakes the main thread's loop so that a waiting WaitUntil looks at its condition
// again; for conditions that change without an event of the loop.
void WakeMainLoop();

}  // namespace ketra::test
