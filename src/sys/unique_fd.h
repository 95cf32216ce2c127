// A move-only owner of one file descriptor; closes it exactly once (and drops its fork-child
// mark first, see fork_child.h).
#pragma once

#include <unistd.h>

#include <utility>

#include "sys/fork_child.h"

namespace ketra::sys {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    // close() may report EINTR on Linux, but the descriptor is gone either way: never retry.
    if (fd_ >= 0) {
      ForgetForkChildMark(fd_);  // before the number can be reused
      ::close(fd_);
    }
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace ketra::sys
