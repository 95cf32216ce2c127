/*
 * <ketra/winmsg.h>: the platform's names for window messages (sending and posting, window classes
 * and windows, the message loop, timers, names, error words), so that a program written for the
 * platform compiles here with this include in place of the platform's header. docs/porting.md
 * lists every name and what differs.
 *
 * The types keep the platform's shape: HWND is an opaque pointer-sized handle, so that
 * `(HWND)1234` and `(HWND)(uintptr_t)number` work as before; only its low 32 bits are a handle
 * here. WPARAM, LPARAM and LRESULT are 64 bits wide, as on the platform's 64-bit builds, and
 * all 64 bits of each travel, within a process and between processes alike.
 *
 * Every function is a static inline over <ketra/ketra.h>, so that libketra still exports nothing
 * but ketra_*, except those that keep a process's window classes and each window's procedure and
 * values: they call the companion static library libketra_winmsg (pkg-config --libs ketra, or
 * CMake's Ketra::winmsg, links it). The last error lives in the library, per thread (a
 * thread-local here would be one per translation unit): GetLastError reads what the last ketra_*
 * call of the thread stored. Thread rules, blocking and errors are those of the ketra_* function
 * each one calls.
 *
 * A call that takes or gives a string is XxxA (char, UTF-8) and XxxW (wchar_t, converted to UTF-8);
 * the plain name Xxx is a macro for XxxW when UNICODE is defined, else XxxA; TCHAR and TEXT follow.
 */
#ifndef KETRA_WINMSG_H
#define KETRA_WINMSG_H

#include <stdint.h>
#include <stdlib.h>

#include <ketra/ketra.h>
#include <ketra/winmsg/types.h>
#include <ketra/winmsg/characters.h>

/* What WM_COPYDATA's lParam points to: dwData is the tag, cbData bytes at lpData the data.
 * SendMessage and SendMessageTimeout carry it with ketra_send_data; the procedure of a window made
 * by CreateWindowEx gets one too, valid during the call (a procedure given to ketra_window_create
 * gets a ketra_copydata instead). */
typedef struct tagCOPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  PVOID lpData;
} COPYDATASTRUCT, *PCOPYDATASTRUCT;

/* C++ programs built with -Wold-style-cast include this header too. */
#ifdef __cplusplus
#define KETRA_WINMSG_CAST_(type, value) static_cast<type>(value)
#define KETRA_WINMSG_HANDLE_(number) reinterpret_cast<HWND>(static_cast<uintptr_t>(number))
#define KETRA_WINMSG_NUMBER_(hwnd) static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd))
#define KETRA_WINMSG_PROC_AS_DATA_(proc) reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(proc))
#define KETRA_WINMSG_DATA_AS_PROC_(data) reinterpret_cast<TIMERPROC>(reinterpret_cast<uintptr_t>(data))
#define KETRA_WINMSG_COPYDATA_(lparam) reinterpret_cast<const COPYDATASTRUCT *>(static_cast<intptr_t>(lparam))
#else
#define KETRA_WINMSG_CAST_(type, value) ((type)(value))
#define KETRA_WINMSG_HANDLE_(number) ((HWND)(uintptr_t)(number))
#define KETRA_WINMSG_NUMBER_(hwnd) ((uint32_t)(uintptr_t)(hwnd))
/* Through an integer: ISO C converts no code pointer to a data pointer directly. */
#define KETRA_WINMSG_PROC_AS_DATA_(proc) ((void *)(uintptr_t)(proc))
#define KETRA_WINMSG_DATA_AS_PROC_(data) ((TIMERPROC)(uintptr_t)(data))
#define KETRA_WINMSG_COPYDATA_(lparam) ((const COPYDATASTRUCT *)(intptr_t)(lparam))
#endif

#define HWND_BROADCAST KETRA_WINMSG_HANDLE_(KETRA_HWND_BROADCAST)
#define INFINITE KETRA_INFINITE

#define WM_NULL KETRA_WM_NULL
#define WM_DESTROY KETRA_WM_DESTROY
#define WM_CLOSE KETRA_WM_CLOSE
#define WM_QUERYENDSESSION KETRA_WM_QUERYENDSESSION
#define WM_QUIT KETRA_WM_QUIT
#define WM_ENDSESSION KETRA_WM_ENDSESSION
#define WM_NCDESTROY KETRA_WM_NCDESTROY
#define WM_TIMER KETRA_WM_TIMER
#define WM_USER KETRA_WM_USER
#define WM_COPYDATA KETRA_WM_COPYDATA

#define SMTO_NORMAL KETRA_SMTO_NORMAL
#define SMTO_BLOCK KETRA_SMTO_BLOCK
#define SMTO_ABORTIFHUNG KETRA_SMTO_ABORTIFHUNG

/* Unsigned, as GetLastError returns them; "+ 0u" rather than a cast keeps them usable in #if. */
#define ERROR_SUCCESS (KETRA_OK + 0u)
#define ERROR_TOO_MANY_OPEN_FILES (KETRA_ERROR_TOO_MANY_OPEN_FILES + 0u)
#define ERROR_ACCESS_DENIED (KETRA_ERROR_ACCESS_DENIED + 0u)
#define ERROR_NOT_ENOUGH_MEMORY (KETRA_ERROR_NOT_ENOUGH_MEMORY + 0u)
#define ERROR_INVALID_PARAMETER (KETRA_ERROR_INVALID_PARAMETER + 0u)
#define ERROR_BUSY (KETRA_ERROR_BUSY + 0u)
#define ERROR_INVALID_WINDOW_HANDLE (KETRA_ERROR_INVALID_WINDOW_HANDLE + 0u)
#define ERROR_INVALID_THREAD_ID (KETRA_ERROR_INVALID_THREAD_ID + 0u)
#define ERROR_TIMEOUT (KETRA_ERROR_TIMEOUT + 0u)
#define ERROR_NOT_ENOUGH_QUOTA (KETRA_ERROR_NOT_ENOUGH_QUOTA + 0u)
#define ERROR_MESSAGE_SYNC_ONLY (KETRA_ERROR_MESSAGE_SYNC_ONLY + 0u)

static inline DWORD GetLastError(void) { return KETRA_WINMSG_CAST_(DWORD, ketra_get_last_error()); }

static inline void SetLastError(DWORD error) { ketra_set_last_error(KETRA_WINMSG_CAST_(int, error)); }

/* WM_COPYDATA with lParam a COPYDATASTRUCT: its bytes, to a window of any process. */
static inline int ketra_winmsg_send_copydata_(HWND hWnd, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                                              int64_t *result) {
  const COPYDATASTRUCT *cds = KETRA_WINMSG_COPYDATA_(lParam);
  if (cds == 0) {
    ketra_set_last_error(KETRA_ERROR_INVALID_PARAMETER);
    return KETRA_ERROR_INVALID_PARAMETER;
  }
  return ketra_send_data(KETRA_WINMSG_NUMBER_(hWnd), wParam, cds->dwData, cds->lpData, cds->cbData, uTimeout,
                         fuFlags, result);
}

/* The procedure's result, or 0 on failure (GetLastError says why). WM_COPYDATA: lParam points
 * to a COPYDATASTRUCT whose bytes go along (ketra_send_data). */
static inline LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  int64_t result = 0;
  const int error = Msg == WM_COPYDATA
                        ? ketra_winmsg_send_copydata_(hWnd, wParam, lParam, SMTO_NORMAL, INFINITE, &result)
                        : ketra_send_message(KETRA_WINMSG_NUMBER_(hWnd), Msg, wParam, lParam, &result);
  return error != 0 ? 0 : result;
}

/* Non-zero on success, with the procedure's result in *lpdwResult (if not NULL); 0 on failure,
 * ERROR_TIMEOUT from GetLastError if the window did not answer within uTimeout ms. */
static inline LRESULT SendMessageTimeout(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags,
                                         UINT uTimeout, PDWORD_PTR lpdwResult) {
  int64_t result = 0;
  const int error = Msg == WM_COPYDATA
                        ? ketra_winmsg_send_copydata_(hWnd, wParam, lParam, fuFlags, uTimeout, &result)
                        : ketra_send_message_ex(KETRA_WINMSG_NUMBER_(hWnd), Msg, wParam, lParam, uTimeout, fuFlags,
                                                &result);
  if (lpdwResult != 0) *lpdwResult = KETRA_WINMSG_CAST_(DWORD_PTR, result);
  return error == 0 ? 1 : 0;
}

/* Non-zero on success; 0 on failure (GetLastError: ERROR_INVALID_WINDOW_HANDLE, ERROR_NOT_ENOUGH_QUOTA,
 * ERROR_MESSAGE_SYNC_ONLY for WM_COPYDATA, which is only ever sent, ...). */
static inline BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return ketra_post_message(KETRA_WINMSG_NUMBER_(hWnd), Msg, wParam, lParam) == 0;
}

/* Non-zero on success; 0 on failure (GetLastError: ERROR_INVALID_WINDOW_HANDLE, ERROR_TIMEOUT,
 * ERROR_MESSAGE_SYNC_ONLY for WM_COPYDATA to another thread's window, ...). */
static inline BOOL SendNotifyMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return ketra_send_notify_message(KETRA_WINMSG_NUMBER_(hWnd), Msg, wParam, lParam) == 0;
}

/* SendMessageCallback: the callback runs with the window, the message, dwData and the answer on
 * the calling thread when it next takes messages (see ketra_send_message_callback), never for a
 * message that gets no answer. Each call keeps a small record until its callback has run (for
 * HWND_BROADCAST, for good): a callback that never runs leaves it allocated. */

typedef struct ketra_winmsg_send_callback_ {
  SENDASYNCPROC proc;
  ULONG_PTR data;
  int broadcast; /* each window's answer calls it: never freed */
} ketra_winmsg_send_callback_;

static inline void ketra_winmsg_run_send_callback_(void *user_data, uint32_t hwnd, uint32_t msg, int64_t result) {
  ketra_winmsg_send_callback_ *c = KETRA_WINMSG_CAST_(ketra_winmsg_send_callback_ *, user_data);
  SENDASYNCPROC proc = c->proc;
  ULONG_PTR data = c->data;
  if (!c->broadcast) free(c);
  proc(KETRA_WINMSG_HANDLE_(hwnd), msg, data, result);
}

/* Non-zero on success; 0 on failure, and then the callback never runs (GetLastError:
 * ERROR_INVALID_PARAMETER for no callback, ERROR_INVALID_WINDOW_HANDLE, ERROR_MESSAGE_SYNC_ONLY,
 * ERROR_TIMEOUT, ERROR_NOT_ENOUGH_MEMORY, ...). */
static inline BOOL SendMessageCallback(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam,
                                       SENDASYNCPROC lpResultCallBack, ULONG_PTR dwData) {
  ketra_winmsg_send_callback_ *c;
  int error;
  if (lpResultCallBack == NULL) {
    ketra_set_last_error(KETRA_ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  c = KETRA_WINMSG_CAST_(ketra_winmsg_send_callback_ *, malloc(sizeof *c));
  if (c == NULL) {
    ketra_set_last_error(KETRA_ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  c->proc = lpResultCallBack;
  c->data = dwData;
  c->broadcast = KETRA_WINMSG_NUMBER_(hWnd) == KETRA_HWND_BROADCAST;
  error = ketra_send_message_callback(KETRA_WINMSG_NUMBER_(hWnd), Msg, wParam, lParam,
                                      ketra_winmsg_run_send_callback_, c);
  if (error != 0) free(c);
  return error == 0;
}

static inline BOOL PostThreadMessage(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return ketra_post_thread_message(idThread, Msg, wParam, lParam) == 0;
}

static inline DWORD GetCurrentThreadId(void) { return ketra_current_thread_id(); }

/* The C callback that runs a TIMERPROC, which travels as the timer's user_data. */
static inline void ketra_winmsg_run_timer_proc_(void *proc, uint32_t hwnd, uint32_t msg, uint64_t id, uint32_t time) {
  KETRA_WINMSG_DATA_AS_PROC_(proc)(KETRA_WINMSG_HANDLE_(hwnd), msg, KETRA_WINMSG_CAST_(UINT_PTR, id), time);
}

/* The timer's id (for a window, nIDEvent, or 1 if that is 0; hWnd NULL: a new id), or 0 on
 * failure (GetLastError: ERROR_INVALID_WINDOW_HANDLE, ERROR_ACCESS_DENIED, ...). The window's
 * owner thread only; lpTimerFunc runs when that thread dispatches the timer's WM_TIMER. */
static inline UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  uint64_t id = 0;
  if (ketra_set_timer(KETRA_WINMSG_NUMBER_(hWnd), nIDEvent, uElapse,
                      lpTimerFunc != 0 ? ketra_winmsg_run_timer_proc_ : 0,
                      lpTimerFunc != 0 ? KETRA_WINMSG_PROC_AS_DATA_(lpTimerFunc) : 0, &id) != 0) {
    return 0;
  }
  return id != 0 ? KETRA_WINMSG_CAST_(UINT_PTR, id) : 1;
}

/* Non-zero on success; 0 on failure (GetLastError: ERROR_INVALID_PARAMETER for no such timer, ...). */
static inline BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  return ketra_kill_timer(KETRA_WINMSG_NUMBER_(hWnd), uIDEvent) == 0;
}
/* The number every process of the user gets for the name lpString (from 0xC000 to 0xFFFF,
 * ASCII letters compared without regard to case), or 0 on failure (GetLastError:
 * ERROR_INVALID_PARAMETER, ERROR_NOT_ENOUGH_QUOTA when every number is taken, ERROR_BUSY, ...). */
static inline UINT RegisterWindowMessageA(LPCSTR lpString) {
  uint32_t msg = 0;
  if (ketra_register_message(lpString, &msg) != 0) return 0;
  return msg;
}

/* Window names (ketra_find_window, ketra_set_window_text, ketra_get_window_text). Names are bytes
 * (UTF-8), compared with ASCII letters folded to one case. */

/* The first window, message-only ones included, whose class and title match (NULL: any), or
 * NULL when none does; GetLastError is then ERROR_SUCCESS, or why the search failed. */
static inline HWND FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
  uint32_t hwnd = 0;
  const int error = ketra_find_window(lpClassName, lpWindowName, 0, &hwnd);
  if (error == KETRA_ERROR_INVALID_WINDOW_HANDLE) ketra_set_last_error(KETRA_OK);
  return KETRA_WINMSG_HANDLE_(hwnd);
}

/* As FindWindowA, continuing after hWndChildAfter (NULL: from the first). Every window here is
 * top-level, so hWndParent is not used. */
static inline HWND FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass, LPCSTR lpszWindow) {
  uint32_t hwnd = 0;
  int error;
  (void)hWndParent;
  error = ketra_find_window(lpszClass, lpszWindow, KETRA_WINMSG_NUMBER_(hWndChildAfter), &hwnd);
  if (error == KETRA_ERROR_INVALID_WINDOW_HANDLE) ketra_set_last_error(KETRA_OK);
  return KETRA_WINMSG_HANDLE_(hwnd);
}

/* Non-zero on success; 0 on failure (GetLastError: ERROR_ACCESS_DENIED for a window of another
 * process, ERROR_INVALID_PARAMETER for a title that is too long or not UTF-8, ...). */
static inline BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) {
  return ketra_set_window_text(KETRA_WINMSG_NUMBER_(hWnd), lpString) == 0;
}

/* The number of bytes copied to lpString, its NUL excepted (the title is cut to nMaxCount - 1
 * bytes); 0 on failure (GetLastError says why) or for an empty title. */
static inline int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
  size_t length = 0;
  const size_t capacity = nMaxCount > 0 ? KETRA_WINMSG_CAST_(size_t, nMaxCount) : 0;
  if (ketra_get_window_text(KETRA_WINMSG_NUMBER_(hWnd), capacity > 0 ? lpString : NULL, capacity, &length) != 0) {
    return 0;
  }
  if (capacity == 0) return 0;
  return KETRA_WINMSG_CAST_(int, length < capacity ? length : capacity - 1);
}

/* Answering a sent message early, and asking whether it was sent (ketra_reply_message). */
#define ISMEX_NOSEND KETRA_ISMEX_NOSEND
#define ISMEX_SEND KETRA_ISMEX_SEND
#define ISMEX_REPLIED KETRA_ISMEX_REPLIED

/* Non-zero if the sender (another thread or process) was released with lResult; 0 for a direct
 * call from the same thread, a posted message, or a message answered already. */
static inline BOOL ReplyMessage(LRESULT lResult) {
  int replied = 0;
  return ketra_reply_message(lResult, &replied) == 0 && replied != 0 ? TRUE : FALSE;
}

/* Non-zero while the procedure handles a message sent by another thread or process. */
static inline BOOL InSendMessage(void) { return ketra_in_send_message(NULL) != 0 ? TRUE : FALSE; }

/* ISMEX_NOSEND, or ISMEX_SEND with ISMEX_REPLIED once answered; lpReserved must be NULL. */
static inline DWORD InSendMessageEx(void *lpReserved) {
  uint32_t flags = ISMEX_NOSEND;
  (void)lpReserved;
  ketra_in_send_message(&flags);
  return flags;
}

/* Window classes and windows of this process (libketra_winmsg keeps them: link it). */
#include <ketra/winmsg/window_classes.h>
#include <ketra/winmsg/window_life.h>
#include <ketra/winmsg/window_longs.h>
#include <ketra/winmsg/window_owners.h>
#include <ketra/winmsg/window_list.h>

/* Broadcasts to the user's top-level windows, with the platform's flags. */
#include <ketra/winmsg/system_broadcast.h>

/* The receiving side (the message loop, the queue's status) and the words for error numbers. */
#include <ketra/winmsg/message_loop.h>
#include <ketra/winmsg/error_text.h>

/* The W forms of the calls above that take or give names, and their plain names. */
#include <ketra/winmsg/wide_names.h>
#include <ketra/winmsg/wide_windows.h>
#include <ketra/winmsg/wide_error_text.h>

#endif /* KETRA_WINMSG_H */
