// Waiting on the main thread inside Qt's event loop, as the driver must: the workers'
// Synchronize requests, the Qt hand-over and the client processes' output are all events of
// this loop. The waits are the tests' own (support/event_wait.h, support/event_loop_child.h);
// the driver's give up by throwing, naming what they waited for, which ends the run with that word.
#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

#include "support/event_loop_child.h"
#include "support/event_wait.h"

namespace ketra::bench {

// The driver's children: programs waited on in this loop (support/event_loop_child.h).
using test::EventLoopChild;

inline constexpr std::chrono::milliseconds kGenerousBound{60'000};

// Runs the loop until `done` holds; throws std::runtime_error naming `what` at the bound.
inline void RunLoopUntil(const std::function<bool()>& done, const std::string& what,
                         std::chrono::milliseconds bound = kGenerousBound) {
  if (!test::WaitUntil(done, bound)) throw std::runtime_error("timed out waiting for " + what);
}

// Runs the loop for `span`, serving whatever comes meanwhile (an idle figure's quiet time).
inline void RunLoopFor(std::chrono::milliseconds span) {
  test::WaitUntil([] { return false; }, span);
}

}  // namespace ketra::bench
