/*
 * <ketra/winmsg/window_longs.h>: the values kept with each window made by CreateWindowEx, read
 * and changed from any thread of its process, included by <ketra/winmsg.h>; include that header
 * rather than this one.
 *
 * GWLP_USERDATA (0 at creation), GWLP_WNDPROC (changing it subclasses the window: the new
 * procedure gets the next message), GWLP_HINSTANCE (the instance given to CreateWindowEx) and
 * GWLP_ID (its hMenu). A window of another process, or one made without CreateWindowEx, has no
 * such values here: 0 with ERROR_ACCESS_DENIED.
 */
#ifndef KETRA_WINMSG_WINDOW_LONGS_H
#define KETRA_WINMSG_WINDOW_LONGS_H

#include <ketra/winmsg/companion.h>

/* The value, or 0 with ERROR_INVALID_INDEX, ERROR_INVALID_WINDOW_HANDLE or ERROR_ACCESS_DENIED.
 * A success leaves the last error alone. */
static inline LONG_PTR GetWindowLongPtrA(HWND hWnd, int nIndex) {
  return ketra_winmsg_get_window_long_ptr(hWnd, nIndex);
}

/* The previous value, or 0 with the errors of GetWindowLongPtrA (and ERROR_INVALID_PARAMETER for
 * a NULL GWLP_WNDPROC). A success leaves the last error alone: call SetLastError(0) first to tell
 * a previous value of 0 from a failure. */
static inline LONG_PTR SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  return ketra_winmsg_set_window_long_ptr(hWnd, nIndex, dwNewLong);
}

#ifndef UNICODE
#define GetWindowLongPtr GetWindowLongPtrA
#define SetWindowLongPtr SetWindowLongPtrA
#endif

#endif /* KETRA_WINMSG_WINDOW_LONGS_H */
