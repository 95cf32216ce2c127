// Timers: every period, a window gets WM_TIMER (WParam = the timer's id) or a callback runs when
// DispatchMessage handles it. WM_TIMER is made by PeekMessage only when no posted message
// matching its filter waits, and at most one is pending per timer however late the thread is.
// A timer belongs to the thread that owns its window (or that set it, with hwnd 0): only that
// thread sets or kills it, and it ends with the window or the thread. The wait of an idle thread
// ends when its nearest timer is due, and at no other time (no polling).
//
// Failures set GetLastError, except in the *Outcome forms, which return the error.
#pragma once

#include "runtime/base/errors.h"
#include "runtime/base/types.h"
#include "runtime/queue/timer_table.h"

namespace ketra::rt {

// Sets the timer `id` of the window, or with hwnd 0 a timer of the calling thread, firing every
// `elapseMs` milliseconds (at least TimerTable::kMinimumPeriod). Setting an existing timer again
// replaces it: its pending WM_TIMER goes and its period starts again. Returns the timer's id: for
// a window the id given (1 for id 0, so that success is never 0); for hwnd 0 a new id, unless `id`
// names an existing timer of the thread, which is then replaced. 0 on failure:
// ERROR_INVALID_WINDOW_HANDLE (no such window), ERROR_ACCESS_DENIED (another thread's window, or
// another process's), ERROR_NOT_ENOUGH_MEMORY, or why the thread's queue cannot be had.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);

// Stops the timer and removes its WM_TIMER if one is pending. Owner thread. Fails with
// ERROR_INVALID_WINDOW_HANDLE, ERROR_ACCESS_DENIED (as SetTimer), ERROR_INVALID_PARAMETER (no
// such timer).
bool KillTimer(HWND hwnd, UINT_PTR id);

// As SetTimer with any callback (the C API's carries the caller's pointer); *timerId receives the
// id (for a window, `id` itself, 0 included).
DWORD SetTimerOutcome(HWND hwnd, UINT_PTR id, UINT elapseMs, const TimerCallback& callback, UINT_PTR* timerId);
DWORD KillTimerOutcome(HWND hwnd, UINT_PTR id);

}  // namespace ketra::rt
