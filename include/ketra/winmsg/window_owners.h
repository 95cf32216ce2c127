/*
 * <ketra/winmsg/window_owners.h>: whether a window lives and who owns it, for windows of any
 * process; the program's instance and process id. Included by <ketra/winmsg.h>; include that header
 * rather than this one.
 */
#ifndef KETRA_WINMSG_WINDOW_OWNERS_H
#define KETRA_WINMSG_WINDOW_OWNERS_H

#include <ketra/ketra.h>
#include <ketra/winmsg/companion.h>

/* Non-zero for a live window of any process of the user; a killed process's windows are not.
 * Leaves the last error alone. */
static inline BOOL IsWindow(HWND hWnd) {
  const int saved = ketra_get_last_error();
  const int error = ketra_window_owner(KETRA_WINMSG_NUMBER_(hWnd), NULL, NULL);
  ketra_set_last_error(saved);
  return error == 0;
}

/* The owner thread's id (as GetCurrentThreadId gives it on that thread) and in *lpdwProcessId, if
 * not NULL, the owning process's Linux pid; 0 (and 0 there) with ERROR_INVALID_WINDOW_HANDLE for
 * no live window. */
static inline DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  uint32_t pid = 0;
  uint32_t thread = 0;
  (void)ketra_window_owner(KETRA_WINMSG_NUMBER_(hWnd), &pid, &thread);
  if (lpdwProcessId != NULL) *lpdwProcessId = pid;
  return thread;
}

/* NULL: the program's instance, never NULL; any module name: NULL with ERROR_MOD_NOT_FOUND. */
static inline HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
  if (lpModuleName != NULL) {
    ketra_set_last_error(KETRA_WINMSG_CAST_(int, ERROR_MOD_NOT_FOUND));
    return NULL;
  }
  return ketra_winmsg_program_instance();
}

static inline DWORD GetCurrentProcessId(void) { return ketra_winmsg_current_process_id(); }

#ifndef UNICODE
#define GetModuleHandle GetModuleHandleA
#endif

#endif /* KETRA_WINMSG_WINDOW_OWNERS_H */
