// The timers of one thread: each due time, and the WM_TIMER it makes once due. A timer is not a
// queued message: PeekMessage makes its WM_TIMER only when no posted message matching the filter
// waits, and a timer is at most once pending however late its thread is, since taking its
// WM_TIMER starts the next period from that moment.
//
// Thread rule: the owning thread only (a ThreadQueue's, which holds it); nothing here locks.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "runtime/base/types.h"
#include "runtime/queue/due_alarm.h"
#include "sys/deadline.h"

namespace ketra::rt {

// What DispatchMessage runs instead of the window procedure for a timer's WM_TIMER: the porting
// layer's TIMERPROC, or the C API's function with the caller's own pointer. Neither: the window
// procedure gets the message.
struct TimerCallback {
  using WithContext = void (*)(void* context, HWND hwnd, UINT msg, UINT_PTR id, DWORD time);

  TIMERPROC proc = nullptr;
  WithContext withContext = nullptr;
  void* context = nullptr;

  bool empty() const { return proc == nullptr && withContext == nullptr; }
  void Run(HWND hwnd, UINT_PTR id, DWORD time) const;
  // WM_TIMER's LParam: the callback's address, or 0.
  LPARAM ShownInLParam() const;
};

class TimerTable {
 public:
  using Clock = sys::Deadline::Clock;

  // A period shorter than this is taken as this, as on the platform, so that no timer keeps its
  // thread always busy.
  static constexpr std::chrono::milliseconds kMinimumPeriod{10};

  // Makes the room one more timer needs, so that Set cannot fail half-way.
  void Reserve();
  // Sets the timer (hwnd, id), or replaces it: either way its first WM_TIMER is due one period
  // from `now`.
  void Set(HWND hwnd, UINT_PTR id, std::uint32_t periodMs, const TimerCallback& callback, Clock::time_point now);
  // An id no thread timer (hwnd 0) of this table uses, never 0.
  UINT_PTR UnusedThreadTimerId();
  bool Has(HWND hwnd, UINT_PTR id) const;
  // False if there was no such timer.
  bool Kill(HWND hwnd, UINT_PTR id);
  // The window is gone: its timers go with it. Allocates nothing.
  void KillWindow(HWND hwnd);
  void Clear() noexcept;

  // The WM_TIMER of the timer that has been due longest among those matching the filter (as
  // PeekMessage's), if any; with `remove`, its next period starts at `now`. Either way, what is
  // due at `now` counts as seen (see NextNewDue).
  bool Take(MSG* msg, HWND filter, UINT min, UINT max, bool remove, Clock::time_point now);
  // The earliest moment a timer becomes due that was not yet due when Take last looked: the
  // moment WaitMessage must wake for. None if no timer will.
  std::optional<Clock::time_point> NextNewDue() const;
  // Whether a timer is due at `now`, and whether one came due after `since` (and by `now`).
  bool AnyDue(Clock::time_point now) const;
  bool AnyCameDue(Clock::time_point since, Clock::time_point now) const;
  // The callback of the timer whose WM_TIMER this is (by window and the id in WParam), with the
  // timer's id, if it has one.
  struct TimedCallback {
    UINT_PTR id;
    TimerCallback callback;
  };
  std::optional<TimedCallback> CallbackOf(HWND hwnd, WPARAM wParam) const;

  // A descriptor readable while any timer is due, made on first use and kept in step with the
  // table from then on (for an event loop that is not ours).
  sys::Result<int> AlarmFd();

 private:
  struct Timer {
    HWND hwnd;
    UINT_PTR id;
    std::chrono::milliseconds period;
    Clock::time_point due;
    TimerCallback callback;
  };
  Timer* Find(HWND hwnd, UINT_PTR id);
  const Timer* Find(HWND hwnd, UINT_PTR id) const;
  // After every change of a due time: the alarm, if there is one, follows the earliest.
  void FollowEarliestDue() noexcept;

  std::vector<Timer> timers_;
  Clock::time_point lastLook_{};
  UINT_PTR lastThreadTimerId_ = 0;
  std::unique_ptr<DueAlarm> alarm_;  // null until AlarmFd
};

}  // namespace ketra::rt
