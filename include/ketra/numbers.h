/*
 * <ketra/numbers.h>: every number of libketra's API (time-outs, handles, flags, message numbers
 * and error numbers), defined once. <ketra/ketra.h> includes it, and so do the library's own
 * sources and the porting header <ketra/winmsg.h>: a number changed here changes everywhere.
 *
 * Macros only, in C89, so that any C or C++ compiler takes it and it can be read without one.
 * Error numbers are plain int constants (the functions return int); the others are unsigned.
 */
#ifndef KETRA_NUMBERS_H
#define KETRA_NUMBERS_H

/* A time-out that never expires. */
#define KETRA_INFINITE 0xFFFFFFFFu

/* Send or post to every live window of the user (see also ketra_broadcast). */
#define KETRA_HWND_BROADCAST 0xFFFFu

/* hwnd_filter of ketra_peek_message / ketra_get_message: the thread's own messages only
 * (those posted with ketra_post_thread_message or to handle 0), no window's. */
#define KETRA_HWND_THREAD_MESSAGES 0xFFFFFFFFu

/* Flags of ketra_send_message_ex. */
#define KETRA_SMTO_NORMAL 0x0u      /* while waiting, the sender's own windows keep getting sent messages */
#define KETRA_SMTO_BLOCK 0x1u       /* while waiting, the sender's own windows get nothing */
#define KETRA_SMTO_ABORTIFHUNG 0x2u /* fail at once (KETRA_ERROR_TIMEOUT) if the receiver's thread is hung */
/* Accepted for programs written for the platform, and change nothing: the time-out holds whether
 * or not the receiver is hung (never a longer wait than asked), and a send always fails when its
 * window dies or its thread ends before answering. */
#define KETRA_SMTO_NOTIMEOUTIFNOTHUNG 0x8u
#define KETRA_SMTO_ERRORONEXIT 0x20u

/* What ketra_in_send_message says about the message the calling thread's procedure handles:
 * none sent by another thread or process, one sent and waited for, one already answered with
 * ketra_reply_message (with KETRA_ISMEX_SEND). */
#define KETRA_ISMEX_NOSEND 0x0u
#define KETRA_ISMEX_SEND 0x1u
#define KETRA_ISMEX_REPLIED 0x8u

/* Flags of ketra_broadcast. */
#define KETRA_BROADCAST_POST 0x1u /* post rather than send */

/* remove of ketra_peek_message. */
#define KETRA_PM_NOREMOVE 0x0u
#define KETRA_PM_REMOVE 0x1u

/* Kinds of what waits in a thread's queue (ketra_queue_status): posted messages (with the quit
 * request) not passed over by a filtered peek since they came; any posted message; a timer due;
 * a message sent to one of its windows (or an answer whose ketra_send_message_callback callback
 * is to run). The platform's bit values, so that the porting header passes them on unchanged. */
#define KETRA_QS_POSTMESSAGE 0x0008u
#define KETRA_QS_TIMER 0x0010u
#define KETRA_QS_SENDMESSAGE 0x0040u
#define KETRA_QS_ALLPOSTMESSAGE 0x0100u

/* Flags of ketra_window_create. */
#define KETRA_WINDOW_MESSAGE_ONLY 0x1u /* reached by its handle only: not broadcast to, not listed (watchers see it) */

/* Window names (ketra_window_create, ketra_find_window, ketra_set_window_text): a class name or
 * a title has at most KETRA_WINDOW_NAME_MAX bytes of UTF-8; longer ones are refused. */
#define KETRA_WINDOW_NAME_MAX 255u

/* The bound of ketra_post_message (and of a post given KETRA_INFINITE): how long a post waits at
 * most for the process owning the window to take it. That process takes a post at once unless it
 * is not running at all (stopped by a signal or a debugger); a healthy machine, however busy,
 * never comes near 5 seconds. See ketra_post_message_timeout. */
#define KETRA_POST_TIMEOUT_MS 5000u

/* The bound of ketra_connection_open given KETRA_INFINITE, and of the library's own look-ups of
 * a window of another process: how long that process has to accept a connection. It accepts at
 * once unless it is stopped or hung. */
#define KETRA_CONNECT_TIMEOUT_MS 10000u

/* A queue holds at most this many posted messages; the next post fails with
 * KETRA_ERROR_NOT_ENOUGH_QUOTA. */
#define KETRA_QUEUE_QUOTA 10000u

/* Data messages (ketra_send_data): at most this many bytes, 64 MiB, travel with one message. */
#define KETRA_DATA_LIMIT 0x4000000u

/* Message numbers. Numbers from KETRA_WM_USER up are the programs' own. */
#define KETRA_WM_NULL 0x0000u
#define KETRA_WM_DESTROY 0x0002u          /* the window is being destroyed */
#define KETRA_WM_CLOSE 0x0010u            /* please close: the program decides */
#define KETRA_WM_QUERYENDSESSION 0x0011u
#define KETRA_WM_QUIT 0x0012u             /* wparam = exit code; ends a message loop */
#define KETRA_WM_ENDSESSION 0x0016u
#define KETRA_WM_NCDESTROY 0x0082u        /* the window's last message */
#define KETRA_WM_TIMER 0x0113u            /* wparam = the timer's id; see ketra_set_timer */
#define KETRA_WM_COPYDATA 0x004Au         /* a data message: wparam = the sender's window, lparam = a ketra_copydata (see ketra_send_data) */
#define KETRA_WM_USER 0x0400u

/* Registered messages (ketra_register_message): numbers given to names, the same in every process
 * of the user, from FIRST to LAST (16384 names in all); a name has 1 to NAME_MAX bytes. */
#define KETRA_REGISTERED_MESSAGE_FIRST 0xC000u
#define KETRA_REGISTERED_MESSAGE_LAST 0xFFFFu
#define KETRA_REGISTERED_MESSAGE_NAME_MAX 255u

/* Error numbers. */
#define KETRA_OK 0
#define KETRA_ERROR_TOO_MANY_OPEN_FILES 4     /* the process is out of file descriptors */
#define KETRA_ERROR_ACCESS_DENIED 5           /* e.g. destroying another thread's window */
#define KETRA_ERROR_NOT_ENOUGH_MEMORY 8
#define KETRA_ERROR_INVALID_PARAMETER 87      /* a NULL out-pointer, an unknown flag, ... */
#define KETRA_ERROR_BUSY 170                  /* the runtime folder's lock stayed taken (see below) */
#define KETRA_ERROR_INVALID_WINDOW_HANDLE 1400 /* no live window has this handle */
#define KETRA_ERROR_MESSAGE_SYNC_ONLY 1159   /* a data message can only be sent, never posted */
#define KETRA_ERROR_INVALID_THREAD_ID 1444    /* no thread of this process has a queue with this id */
#define KETRA_ERROR_TIMEOUT 1460              /* the time-out expired first */
#define KETRA_ERROR_NOT_ENOUGH_QUOTA 1816     /* the window's queue is full; every registered message number is taken */
#define KETRA_ERROR_CANCELLED 1223            /* the caller's cancel descriptor stopped the wait */
/* Set by the porting header <ketra/winmsg.h> only (through ketra_set_last_error); ketra_strerror
 * has words for them too. */
#define KETRA_ERROR_INSUFFICIENT_BUFFER 122   /* the caller's buffer is too small for the text */
#define KETRA_ERROR_MOD_NOT_FOUND 126         /* a module name that names no module of this process */
#define KETRA_ERROR_MR_MID_NOT_FOUND 317      /* no words for this error number */
#define KETRA_ERROR_INVALID_FLAGS 1004        /* a flag the call does not know */
#define KETRA_ERROR_RESOURCE_LANG_NOT_FOUND 1815 /* no words in the language asked for */
#define KETRA_ERROR_CANNOT_FIND_WND_CLASS 1407 /* no registered window class has this name */
#define KETRA_ERROR_CLASS_ALREADY_EXISTS 1410
#define KETRA_ERROR_CLASS_DOES_NOT_EXIST 1411
#define KETRA_ERROR_CLASS_HAS_WINDOWS 1412    /* a class cannot be unregistered while windows use it */
#define KETRA_ERROR_INVALID_INDEX 1413        /* an offset outside a window's extra bytes */
#define KETRA_ERROR_NO_UNICODE_TRANSLATION 1113 /* a wide character with no UTF-8 form */
#define KETRA_ERROR_RUNTIME_UNAVAILABLE 0x20000001 /* the runtime folder or its sockets cannot be used */
#define KETRA_ERROR_DATA_TOO_LARGE 0x20000002 /* a data message of more than KETRA_DATA_LIMIT bytes */

/* The version of <ketra/ketra.h> a program is built against: MAJOR changes with the ABI (the
 * library's file is libketra.so.MAJOR), MINOR adds functions, PATCH fixes. ketra_version() gives
 * the library's own at run time. The build takes the library's version from these three lines. */
#define KETRA_VERSION_MAJOR 2
#define KETRA_VERSION_MINOR 0
#define KETRA_VERSION_PATCH 0

#endif /* KETRA_NUMBERS_H */
