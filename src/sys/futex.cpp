/*
 * Waits and wakes share one raw futex call, so both name a word by the same address and private
 * flag. A waker must change the word first, or a sleeper finds the old value and sleeps again.
 */
#include "sys/futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "sys/fault_point.h"

namespace ketra::sys::futex {

namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "a futex word must be a plain 32-bit integer");

const std::uint32_t* Address(const std::atomic<std::uint32_t>* word) {
  return reinterpret_cast<const std::uint32_t*>(word);
}

// The private flag ties sleepers to this process: a wake from another process sharing the memory
// would not reach them.
long Futex(const std::uint32_t* address, int op, std::uint32_t value, const timespec* timeout,
           std::uint32_t bitset) {
  return ::syscall(SYS_futex, address, op | FUTEX_PRIVATE_FLAG, value, timeout, nullptr, bitset);
}

}  // namespace

Result<void> Wait(const std::atomic<std::uint32_t>& word, std::uint32_t expected, const Deadline& deadline) {
  timespec absolute{};
  const timespec* timeout = nullptr;
  if (!deadline.IsNever()) {
    // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC time: a wait interrupted by a signal
    // resumes with the same end.
    absolute = deadline.AbsoluteTime();
    timeout = &absolute;
  }
  // The kernel compares the word and queues the thread as one step, so a change and wake just
  // before it give EAGAIN, not a lost wake-up.
  if (fault::At(fault::Site::kFutexWait, [&] {
        return Futex(Address(&word), FUTEX_WAIT_BITSET, expected, timeout, FUTEX_BITSET_MATCH_ANY);
      }) == 0) {
    return {};
  }
  return Error::FromErrno();
}

bool TimedOut(const Result<void>& waited) { return !waited && waited.error().code() == ETIMEDOUT; }

void WakeOne(const std::atomic<std::uint32_t>* word) { Futex(Address(word), FUTEX_WAKE, 1, nullptr, 0); }

void WakeAll(const std::atomic<std::uint32_t>* word) { Futex(Address(word), FUTEX_WAKE, INT_MAX, nullptr, 0); }

}  // namespace ketra::sys::futex
