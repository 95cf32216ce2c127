#include "runtime/timers.h"

#include "runtime/single_window.h"
#include "runtime/thread/current_loop.h"
#include "runtime/window/window.h"
#include "runtime/window_messages.h"

namespace ketra::rt {

namespace {

// The calling thread's timers if it may set timers for `hwnd` (0: its own), else null with why.
TimerTable* TimersFor(HWND hwnd, DWORD* error) {
  if (hwnd != 0) {
    auto w = FindLiveWindow(hwnd);
    if (!w) {
      // A window of another process is alive but not ours to time.
      *error = IsWindow(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE;
      return nullptr;
    }
    if (w->ownerThreadId != GetCurrentThreadId()) {
      *error = ERROR_ACCESS_DENIED;
      return nullptr;
    }
  }
  ThreadEventLoop* loop = CurrentLoop(error);
  return loop == nullptr ? nullptr : &loop->queue().timers();
}

}  // namespace

DWORD SetTimerOutcome(HWND hwnd, UINT_PTR id, UINT elapseMs, const TimerCallback& callback, UINT_PTR* timerId) {
  DWORD error = ERROR_SUCCESS;
  TimerTable* timers = TimersFor(hwnd, &error);
  if (timers == nullptr) return error;
  // A thread timer is replaced only when the thread has one with this id; else it gets a new id.
  const UINT_PTR chosen = hwnd == 0 && !timers->Has(0, id) ? timers->UnusedThreadTimerId() : id;
  timers->Set(hwnd, chosen, elapseMs, callback, sys::Deadline::Clock::now());
  *timerId = chosen;
  return ERROR_SUCCESS;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  UINT_PTR timerId = 0;
  const DWORD error = SetTimerOutcome(hwnd, id, elapseMs, TimerCallback{.proc = proc}, &timerId);
  if (error != ERROR_SUCCESS) return Fail(error), 0;
  return timerId != 0 ? timerId : 1;
}

DWORD KillTimerOutcome(HWND hwnd, UINT_PTR id) {
  DWORD error = ERROR_SUCCESS;
  TimerTable* timers = TimersFor(hwnd, &error);
  if (timers == nullptr) return error;
  return timers->Kill(hwnd, id) ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

bool KillTimer(HWND hwnd, UINT_PTR id) {
  const DWORD error = KillTimerOutcome(hwnd, id);
  return error == ERROR_SUCCESS || Fail(error);
}

}  // namespace ketra::rt
