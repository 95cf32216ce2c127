// A descriptor that becomes readable at a given moment and stays readable until it is set again:
// how a due timer or a monitor record due to go out wakes an event loop that is not ours (it
// polls the descriptor; no deadline of our own wait is involved).
//
// Thread rule: the owning thread only (of the timer table or record flusher that holds it).
#pragma once

#include <memory>
#include <optional>

#include "sys/deadline.h"
#include "sys/result.h"
#include "sys/unique_fd.h"

namespace ketra::rt {

class DueAlarm {
 public:
  using Clock = sys::Deadline::Clock;

  static sys::Result<std::unique_ptr<DueAlarm>> Create();
  explicit DueAlarm(sys::UniqueFd fd) : fd_(std::move(fd)) {}

  int fd() const { return fd_.get(); }
  // Readable from `when` on (at once if it has passed); none: not readable. Makes no system
  // call when the moment is the one already set.
  void Set(std::optional<Clock::time_point> when) noexcept;

 private:
  sys::UniqueFd fd_;
  std::optional<Clock::time_point> when_;
};

}  // namespace ketra::rt
