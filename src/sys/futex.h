// Sleeping in the kernel on a 32-bit word until another thread changes it and wakes us: the
// building block of every wait that is not on a descriptor. Nothing here polls.
#pragma once

#include <atomic>
#include <cstdint>

#include "sys/deadline.h"
#include "sys/result.h"

namespace ketra::sys::futex {

// Sleeps while `word` holds `expected`, until woken or the deadline passes. Succeeds when woken;
// else the errno: ETIMEDOUT once the deadline has passed, EAGAIN if the word had changed already,
// EINTR for a signal. A success may be a stale wake-up too, so callers check their condition
// again in a loop, and most treat every end but a time-out alike (TimedOut).
Result<void> Wait(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
                  const Deadline& deadline = Deadline::Never());

// Whether a Wait ended because its deadline had passed.
bool TimedOut(const Result<void>& waited);

// Wakes sleepers on `word`. The word only gives the kernel its address: it may already have gone
// out of scope in the thread it belongs to, since the kernel never touches private futex memory
// on a wake.
void WakeOne(const std::atomic<std::uint32_t>* word);
void WakeAll(const std::atomic<std::uint32_t>* word);

}  // namespace ketra::sys::futex
