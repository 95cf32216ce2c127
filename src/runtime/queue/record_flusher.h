// When a thread sends the records its windows' monitors hold (MonitorList::Publish): before it has
// waited MonitorList::kHoldLimit for more, and less and less often while a stalled monitor's
// socket stays full. The thread's event loop waits no longer than due().
//
// Thread rule: the thread that owns the windows, only.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "runtime/base/types.h"
#include "runtime/queue/due_alarm.h"
#include "sys/deadline.h"

namespace ketra::rt {

class MonitorRecordFlusher {
 public:
  // The window's monitors hold records.
  void Hold(HWND hwnd);
  bool holding() const { return !held_.empty(); }
  // When the held records must go out; Never while nothing is held.
  const sys::Deadline& due() const { return due_; }
  // Sends what the windows hold, as far as their monitors take it.
  void Flush();
  // A descriptor readable from due() on, made on first use and kept in step from then on (for an
  // event loop that is not ours).
  sys::Result<int> AlarmFd();

 private:
  void FollowDue() noexcept;

  std::vector<HWND> held_;  // windows whose monitors hold records
  sys::Deadline due_ = sys::Deadline::Never();
  std::chrono::milliseconds retry_{};  // grows while a stalled monitor's socket is full
  std::unique_ptr<DueAlarm> alarm_;    // null until AlarmFd
};

}  // namespace ketra::rt
