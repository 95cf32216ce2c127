// How long a test waits for anything it expects to happen: far beyond what any wait takes on a
// loaded machine, so that reaching it means the event is not coming, never that it was slow.
#pragma once

#include <chrono>

namespace ketra::test {

inline constexpr std::chrono::milliseconds kGenerous{30'000};

}  // namespace ketra::test
