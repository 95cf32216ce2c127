// The value types of the window-message runtime.
//
// Handles, message numbers and message parameters are 32 bits wide, as on the 32-bit desktop
// whose message services this runtime provides; only 32-bit values cross a process boundary.
// Window procedures are code pointers and therefore pointer-sized (64 bits here): where a
// 32-bit "window long" would have to hold one, the runtime's GetWindowLong uses LONG_PTR.
#pragma once

#include <cstdint>

namespace ketra::rt {

using HWND = std::uint32_t;      // 0 means "no window"
using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using WPARAM = std::uint32_t;
using LPARAM = std::int32_t;
using LRESULT = std::int32_t;
using LONG_PTR = std::intptr_t;  // wide enough for a window procedure

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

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
inline constexpr UINT INFINITE = 0xFFFFFFFF;

inline constexpr HWND HWND_BROADCAST = 0xFFFF;
// As PeekMessage's window filter: thread messages only (those posted with no window). Never a
// window's handle.
inline constexpr HWND HWND_THREAD_MESSAGES = 0xFFFFFFFF;

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUERYENDSESSION = 0x0011;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ENDSESSION = 0x0016;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_USER = 0x0400;

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

inline constexpr int GWL_WNDPROC = -4;

// Flags of SendMessageTimeout. SMTO_NORMAL: while the caller waits, messages sent to its own
// windows are still delivered. SMTO_BLOCK: they are not, so no procedure of the caller's is
// re-entered before the call returns (two threads sending to each other with it deadlock until
// the time-out, as on the platform). SMTO_ABORTIFHUNG: accepted; no receiver is ever judged hung
// here, so only the time-out bounds the wait. Any other bit is refused with ERROR_INVALID_PARAMETER.
inline constexpr UINT SMTO_NORMAL = 0x0000;
inline constexpr UINT SMTO_BLOCK = 0x0001;
inline constexpr UINT SMTO_ABORTIFHUNG = 0x0002;

// A queue holds at most this many posted messages; the next post fails with ERROR_NOT_ENOUGH_QUOTA.
inline constexpr std::size_t kPostedQuota = 10'000;

}  // namespace ketra::rt
