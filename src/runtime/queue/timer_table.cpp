/*
 * Keeps a thread's timers in a plain vector, found by window and id, and makes a WM_TIMER only
 * when Take asks for one. Set and a removing Take move due times forward from the current moment,
 * so missed periods do not pile up. Take also records when it looked, and NextNewDue reports only
 * moments after that. Changes to due times end in FollowEarliestDue, which keeps the alarm
 * descriptor in step once AlarmFd has made it.
 */
#include "runtime/queue/timer_table.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "runtime/base/clock.h"

namespace ketra::rt {

void TimerCallback::Run(HWND hwnd, UINT_PTR id, DWORD time) const {
  // The function with a context wins if both are set; ShownInLParam prefers the same one.
  if (withContext != nullptr) {
    withContext(context, hwnd, WM_TIMER, id, time);
  } else if (proc != nullptr) {
    proc(hwnd, WM_TIMER, id, time);
  }
}

LPARAM TimerCallback::ShownInLParam() const {
  static_assert(sizeof(LPARAM) >= sizeof(std::uintptr_t), "LPARAM holds a code address");
  return withContext != nullptr ? reinterpret_cast<LPARAM>(withContext) : reinterpret_cast<LPARAM>(proc);
}

void TimerTable::Reserve() {
  if (timers_.size() == timers_.capacity()) timers_.reserve(timers_.capacity() * 2 + 4);
}

const TimerTable::Timer* TimerTable::Find(HWND hwnd, UINT_PTR id) const {
  const auto it = std::find_if(timers_.begin(), timers_.end(),
                               [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  // Points into the vector, so it is good only until a timer is added or erased.
  return it == timers_.end() ? nullptr : &*it;
}

TimerTable::Timer* TimerTable::Find(HWND hwnd, UINT_PTR id) {
  return const_cast<Timer*>(std::as_const(*this).Find(hwnd, id));
}

bool TimerTable::Has(HWND hwnd, UINT_PTR id) const { return Find(hwnd, id) != nullptr; }

void TimerTable::Set(HWND hwnd, UINT_PTR id, std::uint32_t periodMs, const TimerCallback& callback,
                     Clock::time_point now) {
  // A period of 3 ms becomes 10 ms, while 250 ms stays as it is.
  const auto period = std::max<std::chrono::milliseconds>(std::chrono::milliseconds(periodMs), kMinimumPeriod);
  const Timer timer{hwnd, id, period, now + period, callback};
  if (Timer* existing = Find(hwnd, id)) {
    *existing = timer;  // replaced: a WM_TIMER it had pending goes, its period starts again
  } else {
    Reserve();
    timers_.push_back(timer);
  }
  FollowEarliestDue();
}

UINT_PTR TimerTable::UnusedThreadTimerId() {
  do {
    // Counts on from the last id given, so a killed timer's id is not soon reused. With 4 given
    // last and 5 in use, the result is 6; a wrap to 0 is skipped.
    ++lastThreadTimerId_;
  } while (lastThreadTimerId_ == 0 || Find(0, lastThreadTimerId_) != nullptr);
  return lastThreadTimerId_;
}

bool TimerTable::Kill(HWND hwnd, UINT_PTR id) {
  Timer* timer = Find(hwnd, id);
  if (timer == nullptr) return false;
  timers_.erase(timers_.begin() + (timer - timers_.data()));
  FollowEarliestDue();
  return true;
}

void TimerTable::KillWindow(HWND hwnd) {
  std::erase_if(timers_, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
  FollowEarliestDue();
}

void TimerTable::Clear() noexcept {
  timers_.clear();
  FollowEarliestDue();
}

bool TimerTable::Take(MSG* msg, HWND filter, UINT min, UINT max, bool remove, Clock::time_point now) {
  // Recorded before the number test, so even a Take that excludes WM_TIMER counts as a look.
  // Otherwise NextNewDue would keep naming a moment already past.
  lastLook_ = now;
  const bool numberMatches = (min == 0 && max == 0) || (min <= WM_TIMER && WM_TIMER <= max);
  if (!numberMatches) return false;
  Timer* oldest = nullptr;
  for (Timer& t : timers_) {
    // With timers due at 90 and 100 and `now` at 120, the one due at 90 is chosen. Once removed it
    // is due after `now`, so the other goes next and a short period cannot starve it.
    if (WindowFilterMatches(filter, t.hwnd) && t.due <= now && (oldest == nullptr || t.due < oldest->due)) oldest = &t;
  }
  if (oldest == nullptr) return false;
  *msg = MSG{};
  msg->hwnd = oldest->hwnd;
  msg->message = WM_TIMER;
  msg->wParam = static_cast<WPARAM>(oldest->id);
  msg->lParam = oldest->callback.ShownInLParam();
  msg->time = GetTickCount();
  if (remove) {
    oldest->due = now + oldest->period;  // however late: one WM_TIMER, then a full period
    FollowEarliestDue();
  }
  return true;
}

std::optional<TimerTable::Clock::time_point> TimerTable::NextNewDue() const {
  std::optional<Clock::time_point> next;
  for (const Timer& t : timers_) {
    if (t.due > lastLook_ && (!next || t.due < *next)) next = t.due;
  }
  return next;
}

bool TimerTable::AnyDue(Clock::time_point now) const {
  return std::any_of(timers_.begin(), timers_.end(), [now](const Timer& t) { return t.due <= now; });
}

bool TimerTable::AnyCameDue(Clock::time_point since, Clock::time_point now) const {
  // Excludes `since` and includes `now`, so back-to-back intervals count a due moment once.
  return std::any_of(timers_.begin(), timers_.end(),
                     [since, now](const Timer& t) { return t.due > since && t.due <= now; });
}

std::optional<TimerTable::TimedCallback> TimerTable::CallbackOf(HWND hwnd, WPARAM wParam) const {
  const Timer* timer = Find(hwnd, static_cast<UINT_PTR>(wParam));
  if (timer == nullptr || timer->callback.empty()) return std::nullopt;
  // Returned as a copy, so the callback can kill or replace its own timer while it runs.
  return TimedCallback{timer->id, timer->callback};
}

sys::Result<int> TimerTable::AlarmFd() {
  if (!alarm_) {
    auto made = DueAlarm::Create();
    if (!made) return made.error();
    alarm_ = std::move(*made);
    // Timers set before the alarm existed have not reached it yet.
    FollowEarliestDue();
  }
  return alarm_->fd();
}

void TimerTable::FollowEarliestDue() noexcept {
  if (!alarm_) return;
  std::optional<Clock::time_point> earliest;
  for (const Timer& t : timers_) {
    if (!earliest || t.due < *earliest) earliest = t.due;
  }
  alarm_->Set(earliest);
}

}  // namespace ketra::rt
