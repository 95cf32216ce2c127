// Waiting on the main thread inside Qt's event loop, as the benchmark must: the workers'
// Synchronize requests, the Qt hand-over and the client processes' output are all events of
// this loop. Blocks in the loop (no polling); a timer only ends the wait at its bound.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace ketra::bench {

inline constexpr std::chrono::milliseconds kGenerousBound{60'000};

// Runs the loop until `done` holds; throws std::runtime_error naming `what` at the bound.
void RunLoopUntil(const std::function<bool()>& done, const std::string& what,
                  std::chrono::milliseconds bound = kGenerousBound);

// The same, but false at the bound instead of throwing.
bool RunLoopWithin(const std::function<bool()>& done, std::chrono::milliseconds bound);

// Runs the loop for `span`, serving whatever comes meanwhile.
void RunLoopFor(std::chrono::milliseconds span);

}  // namespace ketra::bench
