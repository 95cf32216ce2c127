/*
 * <ketra/winmsg/system_broadcast.h>: BroadcastSystemMessage, part of <ketra/winmsg.h>; include
 * that header rather than this one.
 *
 * The recipients are the user's top-level windows (message-only ones are never among them), one
 * at a time in handle order; every process of the user is one application, so lpInfo's
 * BSM_APPLICATIONS and BSM_ALLCOMPONENTS reach the same windows. BSF_FLUSHDISK, BSF_ALLOWSFW and
 * BSF_FORCEIFHUNG change nothing here.
 */
#ifndef KETRA_WINMSG_SYSTEM_BROADCAST_H
#define KETRA_WINMSG_SYSTEM_BROADCAST_H

#include <ketra/winmsg/window_list.h>

#define BSF_QUERY 0x00000001u
#define BSF_IGNORECURRENTTASK 0x00000002u
#define BSF_FLUSHDISK 0x00000004u
#define BSF_NOHANG 0x00000008u
#define BSF_POSTMESSAGE 0x00000010u
#define BSF_FORCEIFHUNG 0x00000020u
#define BSF_NOTIMEOUTIFNOTHUNG 0x00000040u
#define BSF_ALLOWSFW 0x00000080u
#define BSF_SENDNOTIFYMESSAGE 0x00000100u

#define BSM_ALLCOMPONENTS 0x00000000u
#define BSM_APPLICATIONS 0x00000008u
#define BSM_ALLDESKTOPS 0x00000010u

/* A recipient's answer to a BSF_QUERY broadcast that stops it. */
#define BROADCAST_QUERY_DENY 0x424D5144

/* How long a sent broadcast waits for one window with BSF_NOHANG (without it, as long as it
 * takes, as SendMessage does). */
#define KETRA_WINMSG_BROADCAST_NOHANG_MS_ 5000u

/* One window's share of a broadcast: 0 when it was delivered (or the window has gone meanwhile,
 * which is no failure of the broadcast), else the error; *denied when a BSF_QUERY answer said so. */
static inline int ketra_winmsg_broadcast_one_(uint32_t hwnd, DWORD flags, UINT Msg, WPARAM wParam, LPARAM lParam,
                                              int *denied) {
  int64_t result = 0;
  int error;
  if ((flags & BSF_POSTMESSAGE) != 0) {
    error = ketra_post_message(hwnd, Msg, wParam, lParam);
  } else if ((flags & BSF_SENDNOTIFYMESSAGE) != 0) {
    error = ketra_send_notify_message(hwnd, Msg, wParam, lParam);
  } else {
    error = ketra_send_message_ex(hwnd, Msg, wParam, lParam,
                                  (flags & BSF_NOHANG) != 0 ? KETRA_WINMSG_BROADCAST_NOHANG_MS_ : KETRA_INFINITE,
                                  (flags & BSF_NOHANG) != 0 ? KETRA_SMTO_ABORTIFHUNG : KETRA_SMTO_NORMAL, &result);
    if (error == 0 && (flags & BSF_QUERY) != 0 && result == BROADCAST_QUERY_DENY) *denied = 1;
  }
  return error == KETRA_ERROR_INVALID_WINDOW_HANDLE ? 0 : error;
}

/* Sends (or with BSF_POSTMESSAGE posts, with BSF_SENDNOTIFYMESSAGE notifies) the message to every
 * top-level window of the user, those of the calling process left out with
 * BSF_IGNORECURRENTTASK. With BSF_QUERY, a window that answers BROADCAST_QUERY_DENY stops the
 * broadcast: the windows after it do not get the message, and the result is 0. Returns a positive
 * value once every window has had it, or -1 when the broadcast could not be made (GetLastError:
 * ERROR_INVALID_PARAMETER for BSF_QUERY with BSF_POSTMESSAGE or an lpInfo asking for no
 * applications, ERROR_NOT_ENOUGH_MEMORY, ...). A window that times out or cannot take a post does
 * not stop the others; the error of the last such window is then the thread's last error. */
static inline long BroadcastSystemMessageA(DWORD flags, LPDWORD lpInfo, UINT Msg, WPARAM wParam, LPARAM lParam) {
  ketra_window_info *windows;
  size_t count = 0;
  size_t i;
  const uint32_t self = KETRA_WINMSG_CAST_(uint32_t, ketra_winmsg_current_process_id());
  int denied = 0;
  int failed = 0;
  if (((flags & BSF_QUERY) != 0 && (flags & (BSF_POSTMESSAGE | BSF_SENDNOTIFYMESSAGE)) != 0) ||
      (lpInfo != NULL && *lpInfo != BSM_ALLCOMPONENTS && (*lpInfo & BSM_APPLICATIONS) == 0)) {
    ketra_set_last_error(KETRA_ERROR_INVALID_PARAMETER);
    return -1;
  }
  windows = ketra_winmsg_list_windows_(&count);
  if (windows == NULL) return -1;
  for (i = 0; i < count && !denied; ++i) {
    int error;
    if ((flags & BSF_IGNORECURRENTTASK) != 0 && windows[i].pid == self) continue;
    error = ketra_winmsg_broadcast_one_(windows[i].hwnd, flags, Msg, wParam, lParam, &denied);
    if (error != 0) failed = error;
  }
  free(windows);
  ketra_set_last_error(failed);
  return denied ? 0 : 1;
}

/* The message carries no string: the W form is the same call. */
#define BroadcastSystemMessageW BroadcastSystemMessageA
#define BroadcastSystemMessage BroadcastSystemMessageA

#endif /* KETRA_WINMSG_SYSTEM_BROADCAST_H */
