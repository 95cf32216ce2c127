/*
 * <ketra/winmsg/message_loop.h>: the receiving side of <ketra/winmsg.h>: MSG, GetMessage,
 * PeekMessage, DispatchMessage, WaitMessage, PostQuitMessage and the queue's status. Include
 * <ketra/winmsg.h> rather than this header.
 *
 * The model is libketra's: every thread that owns a window (or peeks) has one queue of posted
 * messages, messages sent by other threads and processes, timers due and a quit request. Sent
 * messages run inside GetMessage and PeekMessage (and a send of the thread's own) and are never
 * returned in the MSG. Nothing is drawn and there is no keyboard or mouse: TranslateMessage and
 * GetInputState always answer FALSE, and the input kinds of QS_* never show.
 *
 * Waiting on the queue together with descriptors of one's own, where the platform has
 * MsgWaitForMultipleObjects: ketra_queue_fd gives a descriptor of the calling thread's queue,
 * readable while the thread has something to do. Poll it with the others; when it is readable,
 * run PeekMessage(PM_REMOVE) until it finds nothing (or call ketra_dispatch_pending):
 *
 *   int queue_fd;
 *   struct pollfd fds[2];
 *   ketra_queue_fd(&queue_fd);
 *   fds[0].fd = queue_fd; fds[0].events = POLLIN;
 *   fds[1].fd = pipe_fd;  fds[1].events = POLLIN;
 *   for (;;) {
 *     poll(fds, 2, -1);
 *     while (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) {
 *       if (msg.message == WM_QUIT) return (int)msg.wParam;
 *       DispatchMessage(&msg);
 *     }
 *     if (fds[1].revents & POLLIN) read_the_pipe();
 *   }
 */
#ifndef KETRA_WINMSG_MESSAGE_LOOP_H
#define KETRA_WINMSG_MESSAGE_LOOP_H

#include <ketra/ketra.h>
#include <ketra/winmsg/types.h>

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *PPOINT, *NPPOINT, *LPPOINT;

/* A posted message as GetMessage and PeekMessage return it. pt is always 0,0: there is no mouse;
 * time is milliseconds of a monotonic clock when it was posted. */
typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *PMSG, *NPMSG, *LPMSG;

/* The first message number of the programs' own beyond WM_USER's range. */
#define WM_APP 0x8000u

/* What waits in a queue (GetQueueStatus, PeekMessage's PM_QS_*): the platform's bits. Only
 * QS_POSTMESSAGE, QS_ALLPOSTMESSAGE, QS_TIMER and QS_SENDMESSAGE ever show here. */
#define QS_KEY 0x0001u
#define QS_MOUSEMOVE 0x0002u
#define QS_MOUSEBUTTON 0x0004u
#define QS_POSTMESSAGE KETRA_QS_POSTMESSAGE
#define QS_TIMER KETRA_QS_TIMER
#define QS_PAINT 0x0020u
#define QS_SENDMESSAGE KETRA_QS_SENDMESSAGE
#define QS_HOTKEY 0x0080u
#define QS_ALLPOSTMESSAGE KETRA_QS_ALLPOSTMESSAGE
#define QS_RAWINPUT 0x0400u
#define QS_TOUCH 0x0800u
#define QS_POINTER 0x1000u
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY | QS_RAWINPUT | QS_TOUCH | QS_POINTER)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)

/* PeekMessage's wRemoveMsg. PM_NOYIELD changes nothing (there is no yielding to do). */
#define PM_NOREMOVE KETRA_PM_NOREMOVE
#define PM_REMOVE KETRA_PM_REMOVE
#define PM_NOYIELD 0x0002u
#define PM_QS_INPUT (QS_INPUT << 16)
#define PM_QS_POSTMESSAGE ((QS_POSTMESSAGE | QS_HOTKEY | QS_TIMER) << 16)
#define PM_QS_PAINT (QS_PAINT << 16)
#define PM_QS_SENDMESSAGE (QS_SENDMESSAGE << 16)

/* Accepted by SendMessageTimeout; they change nothing here (see <ketra/numbers.h>). */
#define SMTO_NOTIMEOUTIFNOTHUNG KETRA_SMTO_NOTIMEOUTIFNOTHUNG
#define SMTO_ERRORONEXIT KETRA_SMTO_ERRORONEXIT

static inline void ketra_winmsg_msg_from_(const ketra_message *from, MSG *to) {
  to->hwnd = KETRA_WINMSG_HANDLE_(from->hwnd);
  to->message = from->msg;
  to->wParam = from->wparam;
  to->lParam = from->lparam;
  to->time = from->time;
  to->pt.x = 0;
  to->pt.y = 0;
}

/* Takes the next posted message for hWnd (NULL: any window of the thread and the thread's own
 * messages; (HWND)-1: the thread's own messages only) numbered from wMsgFilterMin to
 * wMsgFilterMax (both 0: any), waiting for one; sent messages run meanwhile. WM_QUIT comes
 * whatever the filter. Returns 1, or 0 for WM_QUIT (*lpMsg filled, wParam the exit code), or -1
 * on error (GetLastError: ERROR_INVALID_PARAMETER for a NULL lpMsg, ERROR_INVALID_WINDOW_HANDLE
 * for an hWnd that is not a window of the calling thread, ...). */
static inline BOOL GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  ketra_message m = KETRA_MESSAGE_INIT;
  if (lpMsg == NULL) {
    ketra_set_last_error(KETRA_ERROR_INVALID_PARAMETER);
    return -1;
  }
  /* *lpMsg is written on failure too (all zero), as loops that treat -1 as a message read it. */
  const int error = ketra_get_message(&m, KETRA_WINMSG_NUMBER_(hWnd), wMsgFilterMin, wMsgFilterMax);
  ketra_winmsg_msg_from_(&m, lpMsg);
  if (error != 0) return -1;
  return m.msg == WM_QUIT ? 0 : 1;
}

/* As GetMessage without waiting: runs the sent messages waiting, then non-zero with *lpMsg
 * filled if a posted message (or a timer's WM_TIMER, or WM_QUIT) matches, taken out with
 * PM_REMOVE and left with PM_NOREMOVE; FALSE if none does, or on error (GetLastError:
 * ERROR_INVALID_WINDOW_HANDLE as GetMessage, ERROR_INVALID_FLAGS for an unknown wRemoveMsg bit).
 * PM_QS_* flags without PM_QS_POSTMESSAGE look at no posted message or timer (sent messages
 * always run; WM_QUIT still comes, so that no quit request is lost). */
static inline BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  ketra_message m = KETRA_MESSAGE_INIT;
  int found = 0;
  const UINT kinds = wRemoveMsg >> 16;
  if (lpMsg == NULL) {
    ketra_set_last_error(KETRA_ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if ((wRemoveMsg & 0xFFFFu & ~(PM_REMOVE | PM_NOYIELD)) != 0 || (kinds & ~(QS_ALLINPUT | QS_ALLPOSTMESSAGE)) != 0) {
    ketra_set_last_error(KETRA_ERROR_INVALID_FLAGS);
    return FALSE;
  }
  if (kinds != 0 && (kinds & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE | QS_TIMER)) == 0) {
    /* A range that holds no number: nothing posted matches. */
    wMsgFilterMin = 1;
    wMsgFilterMax = 0;
  }
  if (ketra_peek_message(&m, KETRA_WINMSG_NUMBER_(hWnd), wMsgFilterMin, wMsgFilterMax, wRemoveMsg & PM_REMOVE,
                         &found) != 0 ||
      found == 0) {
    return FALSE;
  }
  ketra_winmsg_msg_from_(&m, lpMsg);
  return TRUE;
}

/* No keyboard here: nothing to translate, FALSE. */
static inline BOOL TranslateMessage(const MSG *lpMsg) {
  (void)lpMsg;
  return FALSE;
}

/* Calls the procedure of lpMsg->hwnd and returns its result (0 for a thread message, a window
 * that is gone, or another thread's window, which is not called: GetLastError then says
 * ERROR_ACCESS_DENIED). The WM_TIMER of a SetTimer with a TIMERPROC runs that procedure instead. */
static inline LRESULT DispatchMessageA(const MSG *lpMsg) {
  ketra_message m = KETRA_MESSAGE_INIT;
  int64_t result = 0;
  if (lpMsg == NULL) {
    ketra_set_last_error(KETRA_ERROR_INVALID_PARAMETER);
    return 0;
  }
  m.hwnd = KETRA_WINMSG_NUMBER_(lpMsg->hwnd);
  m.msg = lpMsg->message;
  m.wparam = lpMsg->wParam;
  m.lparam = lpMsg->lParam;
  m.time = lpMsg->time;
  ketra_dispatch_message(&m, &result);
  return result;
}

/* Blocks until something new arrives for the calling thread; what an earlier peek saw and left
 * does not count. Non-zero, or 0 on failure (GetLastError says why). */
static inline BOOL WaitMessage(void) { return ketra_wait_message(KETRA_INFINITE) == 0; }

/* WM_QUIT (wParam nExitCode) follows the posted messages of the calling thread. */
static inline void PostQuitMessage(int nExitCode) { ketra_post_quit_message(nExitCode); }

/* High word: the kinds among flags in the calling thread's queue now; low word: those that
 * arrived since its last GetMessage, PeekMessage or GetQueueStatus asking for them. Delivers
 * nothing. 0 with ERROR_INVALID_FLAGS for a bit that is no QS_* (see ketra_queue_status). */
static inline DWORD GetQueueStatus(UINT flags) {
  uint32_t status = 0;
  if ((flags & ~(QS_ALLINPUT | QS_ALLPOSTMESSAGE)) != 0) {
    ketra_set_last_error(KETRA_ERROR_INVALID_FLAGS);
    return 0;
  }
  if (ketra_queue_status(flags & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE | QS_TIMER | QS_SENDMESSAGE), &status) != 0) {
    return 0;
  }
  return status;
}

/* No mouse or keyboard input ever waits here: FALSE. */
static inline BOOL GetInputState(void) { return FALSE; }

#ifndef UNICODE
#define GetMessage GetMessageA
#define PeekMessage PeekMessageA
#define DispatchMessage DispatchMessageA
#endif

#endif /* KETRA_WINMSG_MESSAGE_LOOP_H */
