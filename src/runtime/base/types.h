// The value types of the window-message runtime.
//
// Handles, message numbers and thread ids are 32 bits wide. The message parameters and a
// procedure's result are pointer-sized (64 bits), as on the 64-bit desktop whose message services
// this runtime provides: a pointer a thread posts to a window of its own process arrives whole,
// and all 64 bits cross a process boundary too (wire frames of version 2). Window procedures are
// code pointers: where a "window long" has to hold one, the runtime's GetWindowLong uses LONG_PTR.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ketra/numbers.h"  // the numbers, as the C API defines them

namespace ketra::rt {

using HWND = std::uint32_t;      // 0 means "no window"
using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using WPARAM = std::uint64_t;
using LPARAM = std::int64_t;
using LRESULT = std::int64_t;
using LONG_PTR = std::intptr_t;  // wide enough for a window procedure

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// A timer's id: 64 bits wide whatever the width of WPARAM, which carries it in WM_TIMER.
using UINT_PTR = std::uint64_t;
// Runs, instead of the window procedure, when DispatchMessage handles its timer's WM_TIMER:
// (hwnd, WM_TIMER, the timer's id, the message's time).
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// A queued message as PeekMessage returns it.
struct MSG {
  HWND hwnd = 0;  // 0 for a message posted to the thread itself
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;  // milliseconds since an arbitrary start, as GetTickCount
  struct {
    std::int32_t x = 0;
    std::int32_t y = 0;
  } pt;  // no pointer exists here: always 0,0
};

// A time-out that never passes.
inline constexpr UINT INFINITE = KETRA_INFINITE;

inline constexpr HWND HWND_BROADCAST = KETRA_HWND_BROADCAST;
// As PeekMessage's window filter: thread messages only (those posted with no window). Never a
// window's handle.
inline constexpr HWND HWND_THREAD_MESSAGES = KETRA_HWND_THREAD_MESSAGES;

// Whether a message of window `hwnd` (0: a thread message) passes PeekMessage's window filter:
// 0 takes every message of the thread, HWND_THREAD_MESSAGES the thread messages only, any other
// that window's.
inline constexpr bool WindowFilterMatches(HWND filter, HWND hwnd) {
  return filter == HWND_THREAD_MESSAGES ? hwnd == 0 : filter == 0 || hwnd == filter;
}

inline constexpr UINT WM_NULL = KETRA_WM_NULL;
inline constexpr UINT WM_DESTROY = KETRA_WM_DESTROY;
inline constexpr UINT WM_CLOSE = KETRA_WM_CLOSE;
inline constexpr UINT WM_QUERYENDSESSION = KETRA_WM_QUERYENDSESSION;
inline constexpr UINT WM_QUIT = KETRA_WM_QUIT;
inline constexpr UINT WM_ENDSESSION = KETRA_WM_ENDSESSION;
inline constexpr UINT WM_NCDESTROY = KETRA_WM_NCDESTROY;
inline constexpr UINT WM_TIMER = KETRA_WM_TIMER;
inline constexpr UINT WM_USER = KETRA_WM_USER;
inline constexpr UINT WM_COPYDATA = KETRA_WM_COPYDATA;

// What a data message's lParam points to while its procedure runs: `size` is this struct's own
// size (the library sets it, callers read a field only if it covers it), `tag` the sender's
// number for the data, and `data` its `dataSize` bytes (null when there are none). Laid out as
// the C API's ketra_copydata.
struct COPYDATA {
  std::uint32_t size = sizeof(COPYDATA);
  std::uint64_t tag = 0;
  std::uint64_t dataSize = 0;
  const void* data = nullptr;
};
// The most bytes one data message carries.
inline constexpr std::uint64_t kDataLimit = KETRA_DATA_LIMIT;

inline constexpr UINT PM_NOREMOVE = KETRA_PM_NOREMOVE;
inline constexpr UINT PM_REMOVE = KETRA_PM_REMOVE;

inline constexpr int GWL_WNDPROC = -4;

// Flags of SendMessageTimeout. SMTO_NORMAL: while the caller waits, messages sent to its own
// windows are still delivered. SMTO_BLOCK: they are not, so no procedure of the caller's is
// re-entered before the call returns (two threads sending to each other with it deadlock until
// the time-out, as on the platform). SMTO_ABORTIFHUNG: a receiver whose thread has not looked at
// its queue for HungThresholdMs while not waiting for messages (queue/hung_watch.h) fails the send
// at once with ERROR_TIMEOUT. SMTO_NOTIMEOUTIFNOTHUNG and SMTO_ERRORONEXIT are accepted and change
// nothing (numbers.h). Any other bit is refused with ERROR_INVALID_PARAMETER.
inline constexpr UINT SMTO_NORMAL = KETRA_SMTO_NORMAL;
inline constexpr UINT SMTO_BLOCK = KETRA_SMTO_BLOCK;
inline constexpr UINT SMTO_ABORTIFHUNG = KETRA_SMTO_ABORTIFHUNG;
inline constexpr UINT SMTO_NOTIMEOUTIFNOTHUNG = KETRA_SMTO_NOTIMEOUTIFNOTHUNG;
inline constexpr UINT SMTO_ERRORONEXIT = KETRA_SMTO_ERRORONEXIT;

// What InSendMessageEx says (replies.h).
inline constexpr DWORD ISMEX_NOSEND = KETRA_ISMEX_NOSEND;
inline constexpr DWORD ISMEX_SEND = KETRA_ISMEX_SEND;
inline constexpr DWORD ISMEX_REPLIED = KETRA_ISMEX_REPLIED;

// A queue holds at most this many posted messages; the next post fails with ERROR_NOT_ENOUGH_QUOTA.
inline constexpr std::size_t kPostedQuota = KETRA_QUEUE_QUOTA;

}  // namespace ketra::rt
