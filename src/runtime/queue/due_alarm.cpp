/*
 * Keeps the moment last set beside its timer descriptor, so setting it again costs nothing.
 */
#include "runtime/queue/due_alarm.h"

#include "sys/system.h"

namespace ketra::rt {

sys::Result<std::unique_ptr<DueAlarm>> DueAlarm::Create() {
  auto fd = sys::TimerDescriptor();
  if (!fd) return fd.error();
  return std::make_unique<DueAlarm>(std::move(*fd));
}

void DueAlarm::Set(std::optional<Clock::time_point> when) noexcept {
  // A new alarm holds none, so clearing it first returns here too.
  if (when == when_) return;
  when_ = when;
  sys::ArmTimerDescriptor(fd_.get(), when);
}

}  // namespace ketra::rt
