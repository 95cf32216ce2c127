// Waiting on a 32-bit word with an optional deadline: the kernel's futex, which
// std::atomic::wait offers only without a time-out.
#pragma once

#include <atomic>
#include <cstdint>

namespace ketra::rt {

// Blocks while `word` holds `expected`, at most until `deadlineMs` (MonotonicMs; 0 = no limit).
// Returns false only when the deadline has passed. Spurious returns are possible: re-check.
bool FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, std::uint64_t deadlineMs);
void FutexWakeAll(std::atomic<std::uint32_t>& word);

}  // namespace ketra::rt
