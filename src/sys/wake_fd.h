// Wakes one thread that sleeps in poll or epoll, from any thread: an eventfd written once per
// batch of wakes. The first Wake after the sleeper's Drain writes; later ones see the flag set
// and skip the system call until the sleeper has drained again.
#pragma once

#include <atomic>
#include <memory>

#include "sys/result.h"
#include "sys/unique_fd.h"

namespace ketra::sys {

class WakeFd {
 public:
  // Non-movable (the flag is shared with wakers), hence made on the heap.
  static Result<std::unique_ptr<WakeFd>> Create();
  explicit WakeFd(UniqueFd eventFd) : fd_(std::move(eventFd)) {}
  WakeFd(const WakeFd&) = delete;
  WakeFd& operator=(const WakeFd&) = delete;

  // Readable while a wake is pending; the sleeper polls it.
  int fd() const { return fd_.get(); }

  // Any thread. Never blocks, never fails: the eventfd exists, and its counter cannot fill up
  // because every write is drained before the next.
  void Wake();
  // The sleeper, after waking and before it looks at what it was woken for: empties the
  // counter, then re-opens the flag (sequentially consistent, so a waker that finds the flag
  // clear is seen by the sleeper's next look).
  void Drain();

 private:
  UniqueFd fd_;
  std::atomic<bool> pending_{false};
};

}  // namespace ketra::sys
