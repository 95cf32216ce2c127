// Sleeping in the kernel on a 32-bit word until another thread changes it and wakes us: the
// building block of every wait that is not on a descriptor. Nothing here polls.
#pragma once

#include <atomic>
#include <cstdint>

#include "sys/deadline.h"

namespace ketra::sys::futex {

// Sleeps while `word` holds `expected`, until woken or the deadline passes. Returns false only
// when the deadline has passed; it may also return early for no reason (a signal, a stale
// wake-up), so callers check their condition again in a loop.
bool Wait(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
          const Deadline& deadline = Deadline::Never());

// Wakes sleepers on `word`. The word only gives the kernel its address: it may already have gone
// out of scope in the thread it belongs to, since the kernel never touches private futex memory
// on a wake.
void WakeOne(const std::atomic<std::uint32_t>* word);
void WakeAll(const std::atomic<std::uint32_t>* word);

}  // namespace ketra::sys::futex
