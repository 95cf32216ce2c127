#include "sys/deadline.h"

#include <algorithm>

namespace ketra::sys {

int Deadline::TimeoutMs() const {
  if (never_) return -1;
  const auto left = when_ - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  // poll's argument is an int; a wait of 12 days is as good as longer, the caller goes round.
  return static_cast<int>(std::min<std::int64_t>(ms, std::int64_t{1} << 30));
}

timespec Deadline::AbsoluteTime() const {
  const auto since = when_.time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
  timespec t{};
  t.tv_sec = static_cast<time_t>(seconds.count());
  t.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
  return t;
}

}  // namespace ketra::sys
