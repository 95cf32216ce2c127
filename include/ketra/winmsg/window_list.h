/*
 * <ketra/winmsg/window_list.h>: EnumWindows, every live window of the user, included by
 * <ketra/winmsg.h>; include that header rather than this one. The windows of every process of
 * the user are listed (ketra_list_windows), message-only windows excepted, as on the platform.
 */
#ifndef KETRA_WINMSG_WINDOW_LIST_H
#define KETRA_WINMSG_WINDOW_LIST_H

#include <stdlib.h>

#include <ketra/ketra.h>
#include <ketra/winmsg/types.h>

/* Every live window of the user (ketra_list_windows), in handle order, in an array of *count
 * that the caller frees; NULL on failure, with the last error set. Asked again with room for all,
 * and a few more, while windows arrive between the calls. */
static inline ketra_window_info *ketra_winmsg_list_windows_(size_t *count) {
  size_t capacity = 16;
  for (;;) {
    ketra_window_info *windows = KETRA_WINMSG_CAST_(ketra_window_info *, malloc(capacity * sizeof *windows));
    if (windows == NULL) {
      ketra_set_last_error(KETRA_ERROR_NOT_ENOUGH_MEMORY);
      return NULL;
    }
    windows[0].size = KETRA_WINMSG_CAST_(uint32_t, sizeof *windows);
    if (ketra_list_windows(windows, capacity, count) != 0) {
      free(windows);
      return NULL;
    }
    if (*count <= capacity) return windows;
    free(windows);
    capacity = *count + 16;
  }
}

/* Calls lpEnumFunc(window, lParam) for each window live when the call began, in handle order,
 * until it answers FALSE. Any thread; blocks on no window. Non-zero once every window has been
 * handed over; 0 when lpEnumFunc stopped the walk (the last error is then what it left), or on
 * failure (GetLastError: ERROR_INVALID_PARAMETER for no lpEnumFunc, ERROR_NOT_ENOUGH_MEMORY,
 * ERROR_TOO_MANY_OPEN_FILES, ...). The list is taken before the first call: lpEnumFunc may make
 * or destroy windows, and a window listed may be gone by its turn. */
static inline BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  ketra_window_info *windows;
  size_t count = 0;
  size_t i;
  if (lpEnumFunc == NULL) {
    ketra_set_last_error(KETRA_ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  windows = ketra_winmsg_list_windows_(&count);
  if (windows == NULL) return FALSE;
  for (i = 0; i < count; ++i) {
    if (!lpEnumFunc(KETRA_WINMSG_HANDLE_(windows[i].hwnd), lParam)) break;
  }
  free(windows);
  return i == count ? TRUE : FALSE;
}

#endif /* KETRA_WINMSG_WINDOW_LIST_H */
