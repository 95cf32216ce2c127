#include "runtime/queue/record_flusher.h"

#include <algorithm>

#include "runtime/window/window.h"
#include "runtime/window/window_registry.h"

namespace ketra::rt {

void MonitorRecordFlusher::Hold(HWND hwnd) {
  // New records while the retries for a stalled monitor have grown long: the monitor may read
  // again, and these should not wait a second for it.
  if (held_.empty() || retry_ > MonitorList::kHoldLimit) {
    retry_ = MonitorList::kHoldLimit;
    due_ = sys::Deadline::After(retry_);
    FollowDue();
  }
  if (std::find(held_.begin(), held_.end(), hwnd) == held_.end()) held_.push_back(hwnd);
}

void MonitorRecordFlusher::Flush() {
  // By handle: a window destroyed meanwhile sent what it held as it went.
  std::vector<HWND> stillHeld;
  for (const HWND hwnd : held_) {
    auto window = WindowRegistry::Instance().Find(hwnd);
    if (window && window->monitors.Flush()) stillHeld.push_back(hwnd);
  }
  held_.swap(stillHeld);
  if (held_.empty()) {
    due_ = sys::Deadline::Never();
    FollowDue();
    return;
  }
  // A stalled monitor: its records go once it reads again, looked for less and less often.
  constexpr std::chrono::milliseconds kLongestRetry{1000};
  retry_ = std::min(retry_ * 2, kLongestRetry);
  due_ = sys::Deadline::After(retry_);
  FollowDue();
}

sys::Result<int> MonitorRecordFlusher::AlarmFd() {
  if (!alarm_) {
    auto made = DueAlarm::Create();
    if (!made) return made.error();
    alarm_ = std::move(*made);
    FollowDue();
  }
  return alarm_->fd();
}

void MonitorRecordFlusher::FollowDue() noexcept {
  if (!alarm_) return;
  alarm_->Set(due_.IsNever() ? std::nullopt : std::optional(due_.when()));
}

}  // namespace ketra::rt
