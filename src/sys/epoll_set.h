// An epoll set, owned. (The file is not named epoll.h: src/ is on the include path, and
// <sys/epoll.h> must still find the system header.) Registrations carry a 64-bit key of the
// owner's choosing (epoll's data.u64), which is what Wait hands back.
#pragma once

#include <sys/epoll.h>

#include <cstdint>
#include <span>

#include "sys/deadline.h"
#include "sys/result.h"
#include "sys/unique_fd.h"

namespace ketra::sys {

class Epoll {
 public:
  static Result<Epoll> Create();

  int fd() const { return fd_.get(); }

  Result<void> Add(int fd, std::uint32_t events, std::uint64_t key);
  Result<void> Modify(int fd, std::uint32_t events, std::uint64_t key);
  // Before the descriptor is closed. Cannot fail for a registered descriptor.
  void Remove(int fd);

  // Waits for events until the deadline; the number filled in (0: time-out). A signal does not
  // end the wait early.
  Result<int> Wait(std::span<epoll_event> events, const Deadline& deadline);

 private:
  explicit Epoll(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;
};

}  // namespace ketra::sys
