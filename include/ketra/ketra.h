/*
 * libketra: window messages between the programs of one user, as a C API.
 *
 * The model. A window is a number (its handle, 1 to 4294967294, never 65535) owned by the
 * thread that created it. Every thread that owns a window has one queue: posted messages (first in, first
 * out, at most KETRA_QUEUE_QUOTA of them), messages sent by other threads and processes that
 * wait for their senders, and a quit flag. A send blocks its caller until the owner has run the
 * window's procedure and returns the procedure's result; a post queues the message and returns
 * at once. Sent messages reach a window only while its owner thread is inside
 * ketra_peek_message, ketra_get_message or a send of its own; posted messages are taken out with
 * ketra_peek_message / ketra_get_message and handed to the procedure by ketra_dispatch_message.
 * Every live window of the user can be reached from every process of that user; the windows
 * live in a private folder ($KETRA_RUNTIME_DIR, else $XDG_RUNTIME_DIR/ketra, else
 * /tmp/ketra-<uid>).
 *
 * Conventions that hold for every function below:
 *   - Nothing needs initialising first, and no function ever aborts or exits the caller's
 *     process: every failure comes back as an error number.
 *   - Functions returning int return 0 on success or one of the KETRA_ERROR_* numbers (the
 *     platform's numbers for the same failures). ketra_strerror gives words for any of them.
 *   - Every function that returns an error number also stores it (0 on success) as the calling
 *     thread's last error, read with ketra_get_last_error. <ketra/winmsg.h>'s GetLastError
 *     reads it, which is why the last error is kept here rather than in the porting header.
 *   - Handles, message numbers and thread ids are 32 bits wide; wparam (uint64_t), lparam
 *     (int64_t) and every result (int64_t) are 64 bits wide, in and out of process alike.
 *   - Where a call takes both a time-out and flags, the time-out comes first: (..., timeout_ms,
 *     flags, ...).
 *   - "Any thread" means any thread of the process, including threads that own no window.
 *   - Structs that can grow. Every struct the caller hands in starts with `uint32_t size`, which
 *     the caller sets to sizeof the struct as its header knows it: declare it with its
 *     KETRA_<NAME>_INIT (e.g. `ketra_message m = KETRA_MESSAGE_INIT;`). A size smaller than the
 *     struct's first published size is refused with KETRA_ERROR_INVALID_PARAMETER; the library
 *     writes only the fields that fit inside size, and zeroes what lies beyond the fields it
 *     knows. For an array, the size in its FIRST element is every element's size (the stride),
 *     and the library sets size to that stride in each element it writes, so the array can be
 *     handed in again as it is. A struct the library hands to the caller (into a callback) has
 *     its size set by the library: read a field only if size covers it.
 *
 * The library is thread-safe: the send and post functions may be called from many threads at
 * once. The receiving functions act on the calling thread's own queue and windows.
 *
 * Waiting for the runtime folder. The folder has a lock file, `.lock`, that a process takes
 * while it creates a window or removes the names a killed process left behind; any process of
 * the user may hold it, even one that is stopped. Only ketra_window_create waits for it, at most
 * 1 second, and then fails with KETRA_ERROR_BUSY; ketra_window_arrivals_read waits as long at
 * most, for a window being made, and then goes on. Sends, posts, ketra_list_windows,
 * ketra_broadcast, ketra_connection_open and ketra_monitor_open never wait for it: the clean-up
 * they do on the way is skipped while the lock is taken and left for a later call.
 */
#ifndef KETRA_KETRA_H
#define KETRA_KETRA_H

#include <stddef.h>
#include <stdint.h>

/* The constants: time-outs, handles, flags, message and error numbers (KETRA_*). */
#include <ketra/numbers.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------------
 * Errors
 */

/*
 * Words for an error number, for people: "no window has this handle", "the queue is full", ...
 * Any number is accepted: an unknown one gives "error N" (the words of a known number never start
 * with "error ", so that a caller can tell the two apart). The string is owned by the library
 * and stays valid for the life of the process. Any thread; never blocks; never fails.
 */
const char *ketra_strerror(int error);

/*
 * The error number stored by the calling thread's last ketra_* call that returns one (0 after a
 * success). Any thread; per thread; never blocks.
 */
int ketra_get_last_error(void);

/* Sets the calling thread's last error, as a ported program's SetLastError would. Any thread. */
void ketra_set_last_error(int error);

/*
 * Checks the runtime folder that every other call uses: creates it (mode 0700) if missing, and
 * refuses it if it is not a directory of this user's closed to others. On failure, and if
 * problem is not NULL, writes words naming the folder and what is wrong with it to problem
 * (at most capacity bytes, always NUL-terminated when capacity > 0). A program may call this
 * first to tell its user precisely what is wrong; the other calls report such a folder as
 * KETRA_ERROR_RUNTIME_UNAVAILABLE. Any thread; does not block.
 * Errors: KETRA_ERROR_RUNTIME_UNAVAILABLE, KETRA_ERROR_NOT_ENOUGH_MEMORY.
 */
int ketra_check_runtime_folder(char *problem, size_t capacity);

/*
 * The path of the runtime folder the calls of this process use (the one that passed its check,
 * else the one the environment names now), so that a message such as "no window has handle N"
 * can say where the windows were looked for: a client whose environment differs from the
 * server's (XDG_RUNTIME_DIR unset, say) looks in another folder. Writes at most capacity bytes,
 * always NUL-terminated when capacity > 0; *length receives the path's full length without the
 * NUL, which may exceed capacity - 1. Creates nothing. Any thread; does not block.
 * Errors: KETRA_ERROR_INVALID_PARAMETER (length is NULL, or folder is NULL with capacity > 0).
 */
int ketra_get_runtime_folder(char *folder, size_t capacity, size_t *length);

/* ---------------------------------------------------------------------------------------------
 * Version
 */

/*
 * The version of the library the program runs with, as one number: major * 1000000 +
 * minor * 1000 + patch (2.0.0 gives 2000000), to compare with the header's KETRA_VERSION_MAJOR,
 * _MINOR and _PATCH, the version the program was built against: a program built against 2.1 may
 * check that the library it runs with is at least 2.1 before it relies on what 2.1 added.
 * Any thread; never blocks; never fails; leaves the last error alone.
 */
int ketra_version(void);

/* ---------------------------------------------------------------------------------------------
 * Sending and posting (any thread)
 */

/*
 * Sends a message and waits for the window's procedure to answer it; *result receives the
 * procedure's return value. To a window of the calling thread, the procedure is called
 * directly. Otherwise this blocks until the owner thread has run the procedure; meanwhile,
 * messages sent to the calling thread's own windows are still delivered to them. A window that
 * dies before answering ends the wait with KETRA_ERROR_INVALID_WINDOW_HANDLE: it never hangs on
 * a window that is gone, but it does wait for as long as a live owner takes (see
 * ketra_send_message_timeout for a bound). hwnd KETRA_HWND_BROADCAST sends to every window and
 * sets *result to 0 (see ketra_broadcast for the results).
 * Errors: KETRA_ERROR_INVALID_PARAMETER (result is NULL; KETRA_WM_COPYDATA to a window of another
 * process, see ketra_send_data), KETRA_ERROR_INVALID_WINDOW_HANDLE,
 * KETRA_ERROR_TOO_MANY_OPEN_FILES, KETRA_ERROR_NOT_ENOUGH_MEMORY, KETRA_ERROR_RUNTIME_UNAVAILABLE.
 */
int ketra_send_message(uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam, int64_t *result);

/*
 * As ketra_send_message, waiting at most timeout_ms milliseconds (KETRA_INFINITE: no bound).
 * A message the owner has not started by then is withdrawn and never delivered; one already
 * running finishes without its sender. Blocks up to the time-out, which also bounds the wait for
 * a connection to a process that accepts none (it is stopped, its backlog is full).
 * Errors: those of ketra_send_message, and KETRA_ERROR_TIMEOUT.
 */
int ketra_send_message_timeout(uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam,
                               uint32_t timeout_ms, int64_t *result);

/*
 * As ketra_send_message_timeout, with KETRA_SMTO_* flags: KETRA_SMTO_BLOCK keeps the calling
 * thread's own windows from receiving sent messages while it waits. KETRA_SMTO_ABORTIFHUNG fails
 * the send at once, never delivered, if the window's thread is hung: it has not looked at its
 * queue (peek, get, wait, ketra_dispatch_pending) for 5 seconds while not waiting for messages.
 * For a window of another process, its process is asked first (docs/protocol.md).
 * KETRA_SMTO_NOTIMEOUTIFNOTHUNG and KETRA_SMTO_ERRORONEXIT are accepted and change nothing (see
 * <ketra/numbers.h>).
 * Errors: those of ketra_send_message_timeout (KETRA_ERROR_TIMEOUT also for a hung receiver);
 * KETRA_ERROR_INVALID_PARAMETER for an unknown flag.
 */
int ketra_send_message_ex(uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam,
                          uint32_t timeout_ms, uint32_t flags, int64_t *result);

/*
 * As ketra_send_message_timeout, and the wait also ends as soon as cancel_fd (a descriptor of the
 * caller's, e.g. the read end of a pipe that a signal handler writes to) becomes readable:
 * KETRA_ERROR_CANCELLED. The library never reads cancel_fd; empty it before the next call. What
 * becomes of the message is what a time-out does to it: to a window of this process, a message
 * not yet started is withdrawn and never delivered, one already running finishes without its
 * sender; to a window of another process, a message already written may still be delivered (its
 * answer is dropped with the connection, never mistaken for a later send's). cancel_fd -1: as
 * ketra_send_message_timeout. A thread that has no queue gets one (as ketra_peek_message would
 * make), to wait on both at once. For KETRA_HWND_BROADCAST cancel_fd is not watched.
 * Errors: those of ketra_send_message_timeout, KETRA_ERROR_CANCELLED, and
 * KETRA_ERROR_INVALID_PARAMETER for a cancel_fd that is neither -1 nor an open descriptor.
 */
int ketra_send_message_cancellable(uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam,
                                   uint32_t timeout_ms, int cancel_fd, int64_t *result);

/*
 * Queues a message for the window and returns without waiting for it to be handled. A window
 * in another process acknowledges the post, so this waits for that one reply (microseconds; a
 * window whose process died answers at once with KETRA_ERROR_INVALID_WINDOW_HANDLE), and at most
 * KETRA_POST_TIMEOUT_MS for it (as ketra_post_message_timeout). hwnd 0 posts a thread message to
 * the calling thread's own queue; KETRA_HWND_BROADCAST posts to every window.
 * Errors: KETRA_ERROR_INVALID_WINDOW_HANDLE, KETRA_ERROR_NOT_ENOUGH_QUOTA (queue full),
 * KETRA_ERROR_TIMEOUT, KETRA_ERROR_TOO_MANY_OPEN_FILES, KETRA_ERROR_NOT_ENOUGH_MEMORY,
 * KETRA_ERROR_RUNTIME_UNAVAILABLE, KETRA_ERROR_MESSAGE_SYNC_ONLY (msg KETRA_WM_COPYDATA, which
 * is only ever sent: see ketra_send_data).
 */
int ketra_post_message(uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam);

/*
 * As ketra_post_message, waiting at most timeout_ms milliseconds for the process owning the
 * window to take the message (KETRA_INFINITE: KETRA_POST_TIMEOUT_MS, since a post never waits
 * without end; more than about 24 days counts as 24 days). The deadline travels with the post:
 * if that process reads it too late (it was stopped, say), it drops it, so KETRA_ERROR_TIMEOUT
 * always means the message was not queued and never will be. The call may return up to 100 ms
 * after timeout_ms, to read an acknowledgement written just in time. A window of the calling
 * process takes the post at once, whatever timeout_ms. For KETRA_HWND_BROADCAST the bound holds
 * per window. Any thread.
 * Errors: those of ketra_post_message.
 */
int ketra_post_message_timeout(uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam,
                               uint32_t timeout_ms);

/* ---------------------------------------------------------------------------------------------
 * Data messages
 */

/* What a data message's lparam points to while the receiving procedure runs (msg
 * KETRA_WM_COPYDATA): valid during that call only, never to be kept or freed. The library sets
 * size; read a field only if size covers it. data is NULL when data_size is 0. */
typedef struct ketra_copydata {
  uint32_t size;      /* sizeof the struct as the library knows it */
  uint64_t tag;       /* the sender's number for the data, passed on unchanged */
  uint64_t data_size; /* bytes at data */
  const void *data;
} ketra_copydata;

/*
 * Sends a data message: data_size bytes at data (none when 0; data may then be NULL), with tag,
 * to the window, and waits for its procedure's answer, as ketra_send_message_ex does (same
 * threads, time-out and flags); *result receives the answer. The procedure gets msg
 * KETRA_WM_COPYDATA, wparam from_hwnd (the sender's window it names, 0 for none) and lparam a
 * pointer to a ketra_copydata. To a window of the calling process the procedure reads the
 * caller's own bytes, without a copy (so a data message to another thread that has started when
 * timeout_ms passes is waited for to its end, then fails with KETRA_ERROR_TIMEOUT); to another
 * process the bytes travel with the message and the receiver gets its own copy. Blocks until the
 * answer, or at most timeout_ms (which also bounds writing the bytes to a slow receiver).
 * Data messages are never posted: ketra_post_message and its kin refuse KETRA_WM_COPYDATA with
 * KETRA_ERROR_MESSAGE_SYNC_ONLY, and ketra_send_message refuses it to another process with
 * KETRA_ERROR_INVALID_PARAMETER (its lparam would be a pointer of this process).
 * Errors: those of ketra_send_message_ex; KETRA_ERROR_DATA_TOO_LARGE for more than
 * KETRA_DATA_LIMIT bytes (nothing is sent); KETRA_ERROR_INVALID_PARAMETER for a NULL result, a
 * NULL data with a size, or hwnd KETRA_HWND_BROADCAST.
 */
int ketra_send_data(uint32_t hwnd, uint64_t from_hwnd, uint64_t tag, const void *data, size_t data_size,
                    uint32_t timeout_ms, uint32_t flags, int64_t *result);

/* One window's outcome in ketra_broadcast, handed to its callback. Its size is set by the
 * library: read a field only if size covers it (see the top of this file). */
typedef struct ketra_broadcast_result {
  uint32_t size;  /* set by the library */
  uint32_t hwnd;
  int error;      /* 0, or why this window did not take the message */
  int64_t result; /* the procedure's answer to a send; 0 for a post */
} ketra_broadcast_result;

/* Called once per window reached by ketra_broadcast, with its outcome (valid during the call
 * only) and the user_data given to ketra_broadcast. */
typedef void (*ketra_broadcast_callback)(void *user_data, const ketra_broadcast_result *outcome);

/*
 * Sends (flags 0, waiting at most timeout_ms per window) or posts (flags KETRA_BROADCAST_POST,
 * each post bound by timeout_ms as in ketra_post_message_timeout, KETRA_INFINITE giving
 * KETRA_POST_TIMEOUT_MS) a message to every live window of the user, in every process, once;
 * windows of the calling thread get a direct call. Then calls callback (if not NULL) once per
 * window reached, with that window's outcome, on the calling thread, in handle order; the
 * callback may call any ketra_* function. *count (if count is not NULL) receives the number of
 * windows reached. A window that fails is reported in its outcome and never holds up the others.
 * Blocks until every window has answered or timed out. Any thread. When the windows cannot even
 * be found (the folder cannot be read, the process is out of descriptors), nothing is sent and
 * the call fails: it never reports such a failure as no windows.
 * Errors: KETRA_ERROR_INVALID_PARAMETER (an unknown flag), KETRA_ERROR_TOO_MANY_OPEN_FILES,
 * KETRA_ERROR_NOT_ENOUGH_MEMORY, KETRA_ERROR_RUNTIME_UNAVAILABLE,
 * KETRA_ERROR_MESSAGE_SYNC_ONLY (a post of KETRA_WM_COPYDATA: nothing is posted).
 */
int ketra_broadcast(uint32_t msg, uint64_t wparam, int64_t lparam, uint32_t timeout_ms, uint32_t flags,
                    ketra_broadcast_callback callback, void *user_data, size_t *count);

/* A live window as ketra_list_windows gives it. Size-first (see the top of this file): set size
 * in the first element, e.g. with KETRA_WINDOW_INFO_INIT. */
typedef struct ketra_window_info {
  uint32_t size;
  uint32_t hwnd;
  uint32_t pid;     /* the owning process */
  char program[64]; /* its program's name as the kernel knows it, NUL-terminated, maybe cut */
  char class_name[KETRA_WINDOW_NAME_MAX + 1]; /* as given to ketra_window_create, NUL-terminated */
  char title[KETRA_WINDOW_NAME_MAX + 1];      /* as last set, NUL-terminated */
} ketra_window_info;

#define KETRA_WINDOW_INFO_INIT { sizeof(ketra_window_info), 0, 0, { 0 }, { 0 }, { 0 } }

/*
 * Lists every live window of the user (message-only windows excepted), in handle order. Writes
 * at most capacity entries; *count receives the number of windows, which may exceed capacity.
 * Windows left behind by killed processes are recognised as dead and removed on the way.
 * Any thread; does not block on any window nor on the folder's lock. A window too busy to be
 * asked (its queue of new connections is full) is listed with pid 0 and program "?". A window
 * whose name cannot be trusted (see ketra_find_window) is listed with an empty class and title.
 * When this process cannot tell whether a window lives (out of descriptors or memory), the call
 * fails: a local failure never comes back as fewer windows.
 * Errors: KETRA_ERROR_INVALID_PARAMETER (count is NULL, windows is NULL with capacity > 0, or
 * windows[0].size is below the first published size of ketra_window_info),
 * KETRA_ERROR_TOO_MANY_OPEN_FILES, KETRA_ERROR_NOT_ENOUGH_MEMORY, KETRA_ERROR_RUNTIME_UNAVAILABLE.
 */
int ketra_list_windows(ketra_window_info *windows, size_t capacity, size_t *count);

/* ---------------------------------------------------------------------------------------------
 * A connection to one window, for programs that send or post to the same window very often
 * (load generators, ketra-send --count). The plain calls above already reuse a connection per
 * thread and window; this adds pipelined posts, whose acknowledgements are read later. A
 * connection belongs to the thread that opened it.
 */
typedef struct ketra_connection ketra_connection;

/*
 * Connects to the window's owner, waiting at most timeout_ms for its process to accept the
 * connection (KETRA_INFINITE: KETRA_CONNECT_TIMEOUT_MS); it accepts at once unless it is stopped
 * or its queue of new connections is full. *connection receives the new connection, to be closed
 * with ketra_connection_close. Does not block on the owner thread.
 * Errors: KETRA_ERROR_INVALID_PARAMETER (connection is NULL), KETRA_ERROR_INVALID_WINDOW_HANDLE,
 * KETRA_ERROR_TIMEOUT (the process accepted no connection in time), KETRA_ERROR_TOO_MANY_OPEN_FILES,
 * KETRA_ERROR_NOT_ENOUGH_MEMORY, KETRA_ERROR_RUNTIME_UNAVAILABLE.
 */
int ketra_connection_open(uint32_t hwnd, uint32_t timeout_ms, ketra_connection **connection);

/* Closes the connection; posts not yet acknowledged may or may not have been queued. NULL is
 * accepted. Owner thread of the connection. */
void ketra_connection_close(ketra_connection *connection);

/* As ketra_send_message_timeout, over the connection (KETRA_WM_COPYDATA is refused with
 * KETRA_ERROR_INVALID_PARAMETER: see ketra_send_data). Errors: as there. If the owner dropped the
 * connection (it drops idle ones when it holds too many), it is made again once, transparently;
 * KETRA_ERROR_INVALID_WINDOW_HANDLE then means the window is gone. */
int ketra_connection_send(ketra_connection *connection, uint32_t msg, uint64_t wparam, int64_t lparam,
                          uint32_t timeout_ms, int64_t *result);

/*
 * Writes a post and returns without reading its acknowledgement; read it later, in order, with
 * ketra_connection_read_ack. Blocks only while the socket is full. The post carries a deadline
 * KETRA_POST_TIMEOUT_MS after this call: an owning process that reads it later (it was stopped)
 * drops it and acknowledges it with status KETRA_ERROR_TIMEOUT. With no acknowledgement
 * outstanding, a connection the owner dropped is made again once; with some outstanding they are
 * lost with it, and the post fails.
 * Errors: KETRA_ERROR_INVALID_PARAMETER, KETRA_ERROR_INVALID_WINDOW_HANDLE (the window went away,
 * or the connection broke with acknowledgements outstanding), KETRA_ERROR_NOT_ENOUGH_MEMORY,
 * KETRA_ERROR_RUNTIME_UNAVAILABLE, KETRA_ERROR_MESSAGE_SYNC_ONLY (msg KETRA_WM_COPYDATA).
 */
int ketra_connection_post(ketra_connection *connection, uint32_t msg, uint64_t wparam, int64_t lparam);

/*
 * Reads the acknowledgement of the oldest unacknowledged post, waiting at most timeout_ms.
 * *status receives 0 (queued) or the reason it was refused (e.g. KETRA_ERROR_NOT_ENOUGH_QUOTA).
 * Errors (no acknowledgement read): KETRA_ERROR_INVALID_PARAMETER (none is outstanding, or a
 * NULL argument), KETRA_ERROR_TIMEOUT, KETRA_ERROR_INVALID_WINDOW_HANDLE (the connection broke:
 * the outstanding posts stay unanswered), KETRA_ERROR_RUNTIME_UNAVAILABLE.
 */
int ketra_connection_read_ack(ketra_connection *connection, uint32_t timeout_ms, int *status);

/* The number of posts written whose acknowledgement has not been read yet; 0 for NULL. */
size_t ketra_connection_unacknowledged(const ketra_connection *connection);

/* ---------------------------------------------------------------------------------------------
 * Receiving: windows and the calling thread's queue
 */

/*
 * A window procedure: called on the window's owner thread only, with the user_data given to
 * ketra_window_create, for every message sent to the window and every posted message passed to
 * ketra_dispatch_message. Its return value is the send's result. The last call a window's
 * procedure receives is KETRA_WM_NCDESTROY.
 */
typedef int64_t (*ketra_window_proc)(void *user_data, uint32_t hwnd, uint32_t msg, uint64_t wparam,
                                     int64_t lparam);

/*
 * Creates a window owned by the calling thread, bound to proc and user_data, and publishes its
 * handle (*hwnd) to every process of the user, with its class name and title (NULL or "": empty;
 * UTF-8 of at most KETRA_WINDOW_NAME_MAX bytes each), by which ketra_find_window finds it. The
 * class name stays; the title changes with ketra_set_window_text. With KETRA_WINDOW_MESSAGE_ONLY,
 * the window is reached by its handle only: no broadcast and no listing finds it
 * (ketra_find_window does). The calling thread must then run a message loop (ketra_get_message +
 * ketra_dispatch_message) for the window to receive anything from other threads. Waits at most 1
 * second for the runtime folder's lock (see the top of this file), and nothing else. A window
 * still open when its thread ends is destroyed on that thread, as by ketra_window_destroy.
 * Errors: KETRA_ERROR_INVALID_PARAMETER (proc or hwnd is NULL, an unknown flag, a class name or
 * title longer than KETRA_WINDOW_NAME_MAX bytes or not UTF-8),
 * KETRA_ERROR_BUSY (another process kept the folder's lock for that second),
 * KETRA_ERROR_TOO_MANY_OPEN_FILES, KETRA_ERROR_NOT_ENOUGH_MEMORY, KETRA_ERROR_RUNTIME_UNAVAILABLE.
 */
int ketra_window_create(const char *class_name, const char *title, ketra_window_proc proc, void *user_data,
                        uint32_t flags, uint32_t *hwnd);

/*
 * Destroys a window of the calling thread: its procedure receives KETRA_WM_DESTROY then
 * KETRA_WM_NCDESTROY, its queued messages are dropped, senders still waiting for it fail, and its
 * handle is withdrawn from every process. Owner thread only. Does not block.
 * Errors: KETRA_ERROR_INVALID_WINDOW_HANDLE, KETRA_ERROR_ACCESS_DENIED (another thread's window).
 */
int ketra_window_destroy(uint32_t hwnd);

/* A posted message, as ketra_peek_message and ketra_get_message return it. Size-first (see the
 * top of this file): declare it with KETRA_MESSAGE_INIT. */
typedef struct ketra_message {
  uint32_t size;   /* sizeof(ketra_message), set by the caller */
  uint32_t hwnd;   /* 0 for a message posted to the thread itself */
  uint32_t msg;
  uint32_t time;   /* milliseconds of a monotonic clock when it was posted */
  uint64_t wparam;
  int64_t lparam;
} ketra_message;

/* Every field named, so that -Wextra stays quiet in C and C++ alike. */
#define KETRA_MESSAGE_INIT { sizeof(ketra_message), 0, 0, 0, 0, 0 }

/*
 * First delivers every sent message waiting for the calling thread's windows (their senders
 * get their answers), then looks at one posted message matching the filter: hwnd_filter 0 = any
 * window of this thread and the thread's own messages, KETRA_HWND_THREAD_MESSAGES = the thread's
 * own messages only, any other = that window; min = max = 0 = any message number, else
 * min <= msg <= max. With KETRA_PM_REMOVE the message is taken out of the queue. KETRA_WM_QUIT
 * comes out once no posted message is left and ketra_post_quit_message was called.
 * *found is 1 if *message was filled, else 0. Before the posted message it also runs the callbacks
 * of ketra_send_message_callback whose answers have come. Calling thread's queue; never blocks
 * beyond the sent messages' procedures (and those callbacks).
 * Errors: KETRA_ERROR_INVALID_PARAMETER (a NULL argument, remove not 0 or 1, message->size too small),
 * KETRA_ERROR_INVALID_WINDOW_HANDLE (hwnd_filter is none of the above: not a live window of the
 * calling thread; nothing is delivered), KETRA_ERROR_TOO_MANY_OPEN_FILES,
 * KETRA_ERROR_NOT_ENOUGH_MEMORY (the thread's queue could not be made).
 */
int ketra_peek_message(ketra_message *message, uint32_t hwnd_filter, uint32_t min, uint32_t max,
                       uint32_t remove, int *found);

/*
 * Blocks until a posted message matching the filter (as ketra_peek_message) or KETRA_WM_QUIT can
 * be taken, and takes it; sent messages are delivered meanwhile. Waits in the kernel, no polling.
 * A loop ends when message->msg is KETRA_WM_QUIT. Calling thread's queue.
 * Errors: KETRA_ERROR_INVALID_PARAMETER (message is NULL or its size too small),
 * KETRA_ERROR_INVALID_WINDOW_HANDLE (as ketra_peek_message: returns at once),
 * KETRA_ERROR_TOO_MANY_OPEN_FILES, KETRA_ERROR_NOT_ENOUGH_MEMORY.
 */
int ketra_get_message(ketra_message *message, uint32_t hwnd_filter, uint32_t min, uint32_t max);

/*
 * Blocks until something new arrives for the calling thread (a post, a send, a quit request, the
 * answer for a ketra_send_message_callback, whose callback the next peek runs) or timeout_ms pass
 * (KETRA_INFINITE: no bound). Messages already seen by an earlier peek do not
 * count. Calling thread's queue.
 * Errors: KETRA_ERROR_TIMEOUT, KETRA_ERROR_TOO_MANY_OPEN_FILES, KETRA_ERROR_NOT_ENOUGH_MEMORY.
 */
int ketra_wait_message(uint32_t timeout_ms);

/*
 * What waits for the calling thread, without delivering or taking anything (no procedure runs):
 * in the high 16 bits of *status, the kinds (KETRA_QS_*, limited to flags) in its queue now; in
 * the low 16, those of them that arrived since the thread's last ketra_peek_message /
 * ketra_get_message, or since the last ketra_queue_status that asked for them (each call clears
 * the low bits of the kinds it asks for). KETRA_QS_POSTMESSAGE stops showing the posted messages
 * a filtered peek passed over until the next post; KETRA_QS_ALLPOSTMESSAGE shows them all (the
 * quit request counts as posted). KETRA_QS_SENDMESSAGE also counts bytes waiting on a connection
 * from another process (nearly always a send) and the answers of ketra_send_message_callback.
 * A kind shown is a hint: the next peek may find nothing (a sent message's sender gave up, say).
 * A thread without a queue gets none: *status 0. Calling thread; never blocks.
 * Errors: KETRA_ERROR_INVALID_PARAMETER (status is NULL, a flag that is no KETRA_QS_*).
 */
int ketra_queue_status(uint32_t flags, uint32_t *status);

/*
 * Calls the procedure of message->hwnd with the message; *result (if result is not NULL)
 * receives its return value, 0 for a thread message or a window that is gone. Owner thread of
 * message->hwnd only (the thread that took the message): another thread's window is refused and
 * its procedure is not called. Blocks for as long as the procedure runs.
 * Errors: KETRA_ERROR_INVALID_PARAMETER (message is NULL or its size too small), KETRA_ERROR_ACCESS_DENIED
 * (message->hwnd is another thread's window; *result receives 0).
 */
int ketra_dispatch_message(const ketra_message *message, int64_t *result);

/* Sets the calling thread's quit flag: KETRA_WM_QUIT (wparam = exit_code) follows the posted
 * messages. Never blocks. Errors: KETRA_ERROR_TOO_MANY_OPEN_FILES, KETRA_ERROR_NOT_ENOUGH_MEMORY. */
int ketra_post_quit_message(int exit_code);

/*
 * Posts a message with no window (hwnd 0) to a thread of this process that has a queue (it owns
 * a window or has peeked / waited). Any thread; never blocks.
 * Errors: KETRA_ERROR_INVALID_THREAD_ID, KETRA_ERROR_NOT_ENOUGH_QUOTA, KETRA_ERROR_NOT_ENOUGH_MEMORY,
 * KETRA_ERROR_MESSAGE_SYNC_ONLY (msg KETRA_WM_COPYDATA).
 */
int ketra_post_thread_message(uint32_t thread_id, uint32_t msg, uint64_t wparam, int64_t lparam);

/* The calling thread's id, as ketra_post_thread_message takes it. Never fails. */
uint32_t ketra_current_thread_id(void);

/* ---------------------------------------------------------------------------------------------
 * Answering a sent message early: a procedure handling a message that another thread or process
 * sent (and waits for) can release its sender before it has finished its work.
 */

/*
 * Inside a procedure handling a message sent by another thread or process: releases the sender at
 * once with result (its answer is written now to another process, or the waiting thread is woken);
 * the procedure goes on, and its return value is then ignored. Monitors still get the message's
 * record when the procedure returns, with this result. *replied (if replied is not NULL) is 1 when
 * the sender was released, 0 when there was no such sender to release: a direct call from the
 * same thread, a posted message, a call outside any procedure, or a second call for one message.
 * A data message's bytes are the procedure's only until it answers (the sender may free them).
 * The thread running the procedure; never blocks.
 * Errors: KETRA_ERROR_NOT_ENOUGH_MEMORY (*replied is 0; the sender gets the procedure's return value).
 */
int ketra_reply_message(int64_t result, int *replied);

/*
 * 1 if the calling thread's procedure is handling a message sent by another thread or process,
 * else 0 (a direct call from the same thread, a posted message, no procedure running). *flags (if
 * flags is not NULL) receives KETRA_ISMEX_NOSEND, or KETRA_ISMEX_SEND with KETRA_ISMEX_REPLIED
 * once ketra_reply_message has answered it. Any thread; never blocks; never fails.
 */
int ketra_in_send_message(uint32_t *flags);

/* ---------------------------------------------------------------------------------------------
 * Window names: every window has a class name, given at creation, and a title, which its process
 * may change. Both are UTF-8 of at most KETRA_WINDOW_NAME_MAX bytes, and any process of the user
 * reads them without waiting for the window's owner thread (docs/protocol.md says where they are
 * kept). Names are compared with ASCII letters folded to one case ("Main" finds "MAIN"); every
 * other byte, UTF-8 beyond ASCII included, must match exactly. A window whose kept name is not
 * one this library could have written is taken to have an empty class and title.
 */

/* The class name of ketra-server's message-thread window, so that a client can find it. */
#define KETRA_SERVER_WINDOW_CLASS "KetraMsgServerWorker"

/*
 * Finds a live window of the user, message-only windows included, whose class name and title
 * match class_name and title (NULL: any; "": an empty one). The search runs in handle order and
 * starts after the handle `after` (0: from the first), so calling again with the handle found
 * gives the next match. *hwnd receives the window's handle. Any thread; waits for no window and
 * not for the folder's lock. Windows left by killed processes are never found (and are removed on
 * the way).
 * Errors: KETRA_ERROR_INVALID_PARAMETER (hwnd is NULL), KETRA_ERROR_INVALID_WINDOW_HANDLE (no
 * window matches; *hwnd is 0), KETRA_ERROR_TOO_MANY_OPEN_FILES, KETRA_ERROR_NOT_ENOUGH_MEMORY,
 * KETRA_ERROR_RUNTIME_UNAVAILABLE.
 */
int ketra_find_window(const char *class_name, const char *title, uint32_t after, uint32_t *hwnd);

/*
 * Gives a window a new title (NULL or "": empty), which every process sees from the moment this
 * returns. Any thread of the process that owns the window; never waits for the owner thread.
 * Errors: KETRA_ERROR_INVALID_PARAMETER (a title longer than KETRA_WINDOW_NAME_MAX bytes or not
 * UTF-8), KETRA_ERROR_INVALID_WINDOW_HANDLE, KETRA_ERROR_ACCESS_DENIED (a window of another
 * process), KETRA_ERROR_TOO_MANY_OPEN_FILES, KETRA_ERROR_NOT_ENOUGH_MEMORY,
 * KETRA_ERROR_RUNTIME_UNAVAILABLE.
 */
int ketra_set_window_text(uint32_t hwnd, const char *title);

/*
 * The title of any live window of the user. Writes at most capacity bytes, always NUL-terminated
 * when capacity > 0; *length receives the title's full length without the NUL, which may exceed
 * capacity - 1 (KETRA_WINDOW_NAME_MAX + 1 bytes always suffice). Any thread; waits for no window.
 * Errors: KETRA_ERROR_INVALID_PARAMETER (length is NULL, title is NULL with capacity > 0),
 * KETRA_ERROR_INVALID_WINDOW_HANDLE, KETRA_ERROR_TOO_MANY_OPEN_FILES, KETRA_ERROR_NOT_ENOUGH_MEMORY,
 * KETRA_ERROR_RUNTIME_UNAVAILABLE.
 */
int ketra_get_window_text(uint32_t hwnd, char *title, size_t capacity, size_t *length);

/*
 * Who owns a live window of the user: *pid receives the owning process's id (a Linux pid) and
 * *thread_id the id its owner thread gets from ketra_current_thread_id (either may be NULL). For a
 * window of another process both are read without waiting for it: the pid from its socket, the
 * thread from the file that keeps its name. Either is 0 when it cannot be told: pid for a process
 * too busy to accept a connection, thread_id for a window made by an
 * earlier version of the library.
 * Also tells whether a window lives: a window of a killed process does not. Any thread; waits for
 * no window and not for the folder's lock.
 * Errors: KETRA_ERROR_INVALID_WINDOW_HANDLE (no live window has the handle; both are 0),
 * KETRA_ERROR_TOO_MANY_OPEN_FILES, KETRA_ERROR_NOT_ENOUGH_MEMORY, KETRA_ERROR_RUNTIME_UNAVAILABLE.
 */
int ketra_window_owner(uint32_t hwnd, uint32_t *pid, uint32_t *thread_id);

/* ---------------------------------------------------------------------------------------------
 * Receiving inside another event loop (poll / epoll, GLib, Qt, libuv, asyncio): watch the
 * calling thread's queue descriptor for reading, and when it is readable call
 * ketra_dispatch_pending on the same thread. The descriptor is level-triggered: it stays readable
 * while work is left and is not readable when there is none, so a loop never spins on it.
 *   poll / epoll:  add it with POLLIN / EPOLLIN (level-triggered, not EPOLLET).
 *   GLib:          g_unix_fd_add(fd, G_IO_IN, callback, data), the callback calling
 *                  ketra_dispatch_pending and returning G_SOURCE_CONTINUE.
 *   Qt:            a QSocketNotifier(fd, QSocketNotifier::Read) whose activated signal calls it.
 *   libuv:         uv_poll_init(loop, &handle, fd) and uv_poll_start(&handle, UV_READABLE, cb).
 * Both calls act on the calling thread's queue (made on first use), which is also the one that
 * owns the windows the thread creates: create them, take the descriptor and dispatch on the
 * thread that runs the loop.
 */

/*
 * *fd receives a descriptor of the calling thread's queue, readable whenever the thread has
 * something to do: a posted message, a message sent to one of its windows, a quit request
 * (ketra_post_quit_message), a timer due, records of its windows' monitors due to go out, the
 * answer for a ketra_send_message_callback whose callback is to run. It
 * stays readable until ketra_dispatch_pending has done that work (a wake-up that trails work
 * already done may make it readable once more, and the call then returns at once having nothing
 * to do; it never stays readable with nothing to do). The same descriptor every time;
 * owned by the library (do not read, write or close it); valid until the thread ends. Does not
 * block. A loop that also calls ketra_peek_message with a filter may leave messages the
 * descriptor no longer shows: ketra_dispatch_pending is what clears it.
 * Errors: KETRA_ERROR_INVALID_PARAMETER (fd is NULL), KETRA_ERROR_TOO_MANY_OPEN_FILES,
 * KETRA_ERROR_NOT_ENOUGH_MEMORY.
 */
int ketra_queue_fd(int *fd);

/*
 * Does the calling thread's pending work without blocking: delivers the messages sent to its
 * windows, runs the callbacks of ketra_send_message_callback whose answers have come, dispatches
 * every posted message and every due timer (as ketra_dispatch_message), and
 * sends monitor records that are due. On KETRA_WM_QUIT it stops: *quit receives 1 and *exit_code
 * the code given to ketra_post_quit_message; otherwise *quit receives 0. Messages that arrive
 * while it runs are dispatched too, up to a bound (1024 messages per call), after which it
 * returns with the descriptor still readable, so that a window posting to itself for ever does
 * not starve the loop. Blocks only as long as the procedures run. Calling thread's queue.
 * Errors: KETRA_ERROR_INVALID_PARAMETER (quit or exit_code is NULL),
 * KETRA_ERROR_TOO_MANY_OPEN_FILES, KETRA_ERROR_NOT_ENOUGH_MEMORY.
 */
int ketra_dispatch_pending(int *quit, int *exit_code);

/* ---------------------------------------------------------------------------------------------
 * Timers: every period, a window of the calling thread gets KETRA_WM_TIMER (wparam = the timer's
 * id, lparam = the callback's address, or 0), or a callback runs when ketra_dispatch_message
 * handles that message. KETRA_WM_TIMER is not queued like a post: ketra_peek_message and
 * ketra_get_message make it only when no posted message matching their filter waits, and at most
 * one is pending per timer however late the thread is (taking it starts the next period).
 * ketra_get_message and ketra_wait_message wake when a timer comes due; a thread whose timers
 * are not due sleeps (no polling). A timer belongs to the thread that owns its window, or that
 * set it with hwnd 0 (a thread timer): only that thread sets or kills it, and it goes with its
 * window (ketra_window_destroy, thread end) or its thread.
 */

/*
 * A timer's callback: runs on the timer's thread, inside ketra_dispatch_message of its
 * KETRA_WM_TIMER, instead of the window's procedure; with the user_data given to ketra_set_timer,
 * the window (0 for a thread timer), KETRA_WM_TIMER, the timer's id and the message's time.
 */
typedef void (*ketra_timer_proc)(void *user_data, uint32_t hwnd, uint32_t msg, uint64_t id, uint32_t time);

/*
 * Sets a timer firing every ms milliseconds (less than 10 counts as 10). With hwnd, a window of
 * the calling thread: the timer is (hwnd, id), and *timer_id receives id. With hwnd 0, a thread
 * timer of the calling thread: *timer_id receives a new id, unless id names a thread timer the
 * thread has already, which is then replaced; its KETRA_WM_TIMER has hwnd 0, so it needs a
 * callback to do anything when dispatched. Setting an existing timer again replaces it: a
 * KETRA_WM_TIMER it had pending goes, and its period starts again now. callback NULL: the
 * window's procedure gets KETRA_WM_TIMER; user_data is handed to callback only. The window's
 * owner thread only (hwnd 0: any thread, for itself; it gets a queue if it had none). Never blocks.
 * Errors: KETRA_ERROR_INVALID_PARAMETER (timer_id is NULL), KETRA_ERROR_INVALID_WINDOW_HANDLE,
 * KETRA_ERROR_ACCESS_DENIED (a window of another thread or process), KETRA_ERROR_TOO_MANY_OPEN_FILES,
 * KETRA_ERROR_NOT_ENOUGH_MEMORY.
 */
int ketra_set_timer(uint32_t hwnd, uint64_t id, uint32_t ms, ketra_timer_proc callback, void *user_data,
                    uint64_t *timer_id);

/*
 * Stops the timer (hwnd, id) (hwnd 0: the calling thread's timer id) and removes its
 * KETRA_WM_TIMER if one is pending. One already taken no longer runs the callback when
 * dispatched: the window's procedure gets it (a thread timer's: nothing). The window's owner
 * thread only. Never blocks.
 * Errors: KETRA_ERROR_INVALID_PARAMETER (no such timer), KETRA_ERROR_INVALID_WINDOW_HANDLE,
 * KETRA_ERROR_ACCESS_DENIED (a window of another thread or process), KETRA_ERROR_TOO_MANY_OPEN_FILES,
 * KETRA_ERROR_NOT_ENOUGH_MEMORY.
 */
int ketra_kill_timer(uint32_t hwnd, uint64_t id);

/* ---------------------------------------------------------------------------------------------
 * Watching windows: every message a window's procedure handles, as a record, read
 * from a descriptor the caller polls; and the windows of the user as they appear, to watch
 * them all. ketra-monitor is built on these calls.
 *
 * A monitor and an arrivals object may be used from any thread, by one thread at a time. None
 * of their calls waits longer than the time-out it is given, and none waits on the window's
 * owner thread: records come from the owning process's post service, which answers even while
 * the owner is busy.
 */

/* The bound of ketra_monitor_open given KETRA_INFINITE: how long the owning process has to accept
 * a monitor. It answers at once unless it is stopped or hung. */
#define KETRA_MONITOR_TIMEOUT_MS 10000u

/* A window takes at most this many monitors at once; the next is refused with
 * KETRA_ERROR_NOT_ENOUGH_QUOTA. */
#define KETRA_MONITOR_LIMIT 16u

/* How a message reached the watched window (ketra_monitor_record.how). Later versions may add
 * values: show an unknown one as such. */
#define KETRA_HOW_NONE 0u      /* no message: only not_shown, the last record of a monitor that fell behind */
#define KETRA_HOW_SENT 1u      /* sent from another process */
#define KETRA_HOW_POSTED 2u    /* posted from another process */
#define KETRA_HOW_BROADCAST 3u /* sent or posted to every window by another process */
#define KETRA_HOW_LOCAL 4u     /* from a thread of the window's own process */

/* One message a watched window's procedure handled, once the procedure has returned. Size-first
 * (see the top of this file): set size in the first record of the array ketra_monitor_read fills,
 * e.g. with KETRA_MONITOR_RECORD_INIT. */
typedef struct ketra_monitor_record {
  uint32_t size;       /* the array's stride, set by the caller in the first record */
  uint64_t time_us;    /* CLOCK_REALTIME in microseconds when the procedure started */
  uint64_t proc_ns;    /* time spent in the procedure */
  uint32_t hwnd;
  uint32_t msg;
  uint64_t wparam;
  int64_t lparam;
  int64_t result;      /* the procedure's answer to a send; 0 for a post */
  uint32_t sender_pid; /* the sending process */
  uint32_t not_shown;  /* messages this monitor missed (it read too slowly) right before this one */
  uint32_t how;        /* KETRA_HOW_* */
  uint32_t is_send;    /* 1: the sender waited for result; 0: a post */
  char program[16];    /* the sender's program name as the kernel knows it (at most 15 bytes), NUL-terminated */
  uint64_t data_tag;   /* a data message's tag (KETRA_WM_COPYDATA sent with ketra_send_data); else 0 */
  uint64_t data_size;  /* ... and its size in bytes; else 0 */
} ketra_monitor_record;

#define KETRA_MONITOR_RECORD_INIT { sizeof(ketra_monitor_record), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, { 0 }, 0, 0 }

typedef struct ketra_monitor ketra_monitor;

/*
 * Asks the owner of window hwnd to report every message its procedure handles from now on, and
 * returns without waiting for the answer: *monitor receives the new monitor, to be closed with
 * ketra_monitor_close. The answer is read by ketra_monitor_read like the records; the owning
 * process has timeout_ms milliseconds to give it (KETRA_INFINITE: KETRA_MONITOR_TIMEOUT_MS), after
 * which ketra_monitor_read fails with KETRA_ERROR_TIMEOUT. So many windows can be asked at once,
 * each bound on its own. Blocks only while the owning process accepts no connection or the
 * window's connection is too full for the request (never, in practice, unless that process is
 * stopped), and then no longer than timeout_ms: KETRA_ERROR_TIMEOUT. The window's owner thread sends the
 * records out in batches, at the latest as it next waits for messages: a thread that watches a
 * window of its own gets them only while it runs its message loop.
 * Errors: KETRA_ERROR_INVALID_PARAMETER (monitor is NULL), KETRA_ERROR_INVALID_WINDOW_HANDLE,
 * KETRA_ERROR_ACCESS_DENIED (the window's owner is another user), KETRA_ERROR_TIMEOUT (its
 * process accepted no connection within timeout_ms), KETRA_ERROR_TOO_MANY_OPEN_FILES,
 * KETRA_ERROR_NOT_ENOUGH_MEMORY, KETRA_ERROR_RUNTIME_UNAVAILABLE.
 */
int ketra_monitor_open(uint32_t hwnd, uint32_t timeout_ms, ketra_monitor **monitor);

/* The descriptor to poll for reading (poll, select, epoll): readable when ketra_monitor_read has
 * something to say. Owned by the monitor: do not read it or close it. -1 for NULL. */
int ketra_monitor_fd(const ketra_monitor *monitor);

/* 1 once the owner has accepted the monitor, else 0 (also for NULL). */
int ketra_monitor_attached(const ketra_monitor *monitor);

/* How long a caller may wait on the descriptor before it must call ketra_monitor_read anyway:
 * the milliseconds left for the owner to accept the monitor (0 once they are over), or
 * KETRA_INFINITE once it is attached. KETRA_INFINITE for NULL. */
uint32_t ketra_monitor_wait_ms(const ketra_monitor *monitor);

/*
 * Reads the records that have arrived, waiting at most timeout_ms for the first (0: not at all;
 * KETRA_INFINITE: until one comes or the watch ends). Writes at most capacity records, in the
 * order the window handled them, and *count receives how many: 0 when none came in time, which
 * is no error; capacity of them when more may be waiting. Before the first record, it takes the
 * owner's answer. A failure ends the watch: the calls after it fail the same way, and
 * ketra_monitor_problem has words that name the window and say what happened.
 * Errors: KETRA_ERROR_INVALID_PARAMETER (monitor or count is NULL, records NULL with capacity > 0,
 * records[0].size too small),
 * KETRA_ERROR_INVALID_WINDOW_HANDLE (the window is gone: before ketra_monitor_attached, there was
 * none by then; after, it was closed and every record is read),
 * KETRA_ERROR_NOT_ENOUGH_QUOTA (the window has KETRA_MONITOR_LIMIT monitors already),
 * KETRA_ERROR_TIMEOUT (the owner did not accept the monitor in time: stopped or hung),
 * KETRA_ERROR_RUNTIME_UNAVAILABLE (the owner sent what is no answer or no record, or the
 * connection broke while the window lives), KETRA_ERROR_NOT_ENOUGH_MEMORY,
 * KETRA_ERROR_TOO_MANY_OPEN_FILES, or another number the owner refused the monitor with.
 */
int ketra_monitor_read(ketra_monitor *monitor, uint32_t timeout_ms, ketra_monitor_record *records,
                       size_t capacity, size_t *count);

/*
 * Words for the failure that ended the watch, e.g. "window 123 is a broken peer: it sent a bad
 * magic where a record belongs"; empty while none did. Writes at most capacity bytes, always
 * NUL-terminated when capacity > 0; *length receives the full length without the NUL.
 * Errors: KETRA_ERROR_INVALID_PARAMETER (monitor or length is NULL, words NULL with capacity > 0).
 */
int ketra_monitor_problem(const ketra_monitor *monitor, char *words, size_t capacity, size_t *length);

/* Stops watching; the owner forgets the monitor. NULL is accepted. */
void ketra_monitor_close(ketra_monitor *monitor);

typedef struct ketra_window_arrivals ketra_window_arrivals;

/*
 * Starts following the windows of the user as they appear, message-only windows included (they
 * can be watched by handle). The first ketra_window_arrivals_read gives every window there is;
 * each later one, the windows that appeared since. No window created after this call is missed.
 * Errors: KETRA_ERROR_INVALID_PARAMETER (arrivals is NULL), KETRA_ERROR_TOO_MANY_OPEN_FILES,
 * KETRA_ERROR_NOT_ENOUGH_MEMORY, KETRA_ERROR_RUNTIME_UNAVAILABLE.
 */
int ketra_window_arrivals_open(ketra_window_arrivals **arrivals);

/* The descriptor to poll for reading: readable when windows may have appeared. Owned by the
 * object. -1 for NULL. */
int ketra_window_arrivals_fd(const ketra_window_arrivals *arrivals);

/*
 * Writes at most capacity handles of windows that appeared (see ketra_window_arrivals_open), in
 * handle order, and *count receives how many; those left over come with the next call, so call
 * again while *count == capacity. A handle is given again if its window went and another took
 * it. A window may be gone by the time it is used, as with any listing. Never blocks, except on
 * a window being created right then: its creation holds the runtime folder's lock, which this
 * waits for (at most 1 second) so that every window it gives can be reached.
 * Errors: KETRA_ERROR_INVALID_PARAMETER (arrivals or count is NULL, hwnds NULL with capacity > 0),
 * KETRA_ERROR_TOO_MANY_OPEN_FILES, KETRA_ERROR_NOT_ENOUGH_MEMORY, KETRA_ERROR_RUNTIME_UNAVAILABLE.
 */
int ketra_window_arrivals_read(ketra_window_arrivals *arrivals, uint32_t *hwnds, size_t capacity, size_t *count);

/* Stops following. NULL is accepted. */
void ketra_window_arrivals_close(ketra_window_arrivals *arrivals);

/* ---------------------------------------------------------------------------------------------
 * Registered messages: a message number agreed on by name. Every process of the user
 * that registers the same name gets the same number, from KETRA_REGISTERED_MESSAGE_FIRST to
 * KETRA_REGISTERED_MESSAGE_LAST, for as long as the runtime folder lasts; programs that never
 * agreed on a number can so send each other a message of their own. Names have 1 to
 * KETRA_REGISTERED_MESSAGE_NAME_MAX bytes and are compared with ASCII letters folded to one case
 * ("MyApp.Ping" and "MYAPP.PING" are one name); every other byte, UTF-8 beyond ASCII included,
 * must match exactly. The numbers are kept in the runtime folder's table `registered-messages`
 * (docs/protocol.md gives its format); nothing ever removes a name, so the 16384 numbers are
 * shared by every name registered in the folder's life.
 *
 * Any thread. These calls wait for no window; they wait for the table's lock, which a process
 * holds only while it reads or appends to the table, at most 1 second (then KETRA_ERROR_BUSY).
 * A name this process has registered or looked up before is answered without touching the table.
 */

/*
 * The number registered for name (a NUL-terminated string), registering it if no process of the
 * user has yet; *msg receives it.
 * Errors: KETRA_ERROR_INVALID_PARAMETER (name or msg is NULL, name is empty or longer than
 * KETRA_REGISTERED_MESSAGE_NAME_MAX bytes), KETRA_ERROR_NOT_ENOUGH_QUOTA (all 16384 numbers are
 * taken by other names), KETRA_ERROR_BUSY (another process kept the table's lock for 1 second),
 * KETRA_ERROR_RUNTIME_UNAVAILABLE (the runtime folder cannot be used, or the table is refused: it
 * is not one this library could have written; ketra_check_registered_messages says why),
 * KETRA_ERROR_TOO_MANY_OPEN_FILES, KETRA_ERROR_NOT_ENOUGH_MEMORY.
 */
int ketra_register_message(const char *name, uint32_t *msg);

/*
 * The name registered with msg, spelt as it was first registered, for showing a number to people
 * (ketra-monitor does). Writes at most capacity bytes, always NUL-terminated when capacity > 0;
 * *length receives the name's full length without the NUL, which may exceed capacity - 1 (a
 * buffer of KETRA_REGISTERED_MESSAGE_NAME_MAX + 1 bytes always suffices).
 * Errors: KETRA_ERROR_INVALID_PARAMETER (length is NULL, name is NULL with capacity > 0, msg is
 * outside KETRA_REGISTERED_MESSAGE_FIRST..LAST or no name has it), and KETRA_ERROR_BUSY,
 * KETRA_ERROR_RUNTIME_UNAVAILABLE, KETRA_ERROR_TOO_MANY_OPEN_FILES, KETRA_ERROR_NOT_ENOUGH_MEMORY as
 * for ketra_register_message.
 */
int ketra_registered_message_name(uint32_t msg, char *name, size_t capacity, size_t *length);

/*
 * Reads the whole table of registered messages and says what is wrong with it, as
 * ketra_check_runtime_folder does for the folder: on failure, and if problem is not NULL, writes
 * words naming the file and the fault (at most capacity bytes, always NUL-terminated when
 * capacity > 0). A table not made yet is fine. Blocks as ketra_register_message does.
 * Errors: KETRA_ERROR_RUNTIME_UNAVAILABLE (the folder cannot be used, or the table is refused),
 * KETRA_ERROR_BUSY, KETRA_ERROR_TOO_MANY_OPEN_FILES, KETRA_ERROR_NOT_ENOUGH_MEMORY.
 */
int ketra_check_registered_messages(char *problem, size_t capacity);

/* ---------------------------------------------------------------------------------------------
 * Notifications and callbacks: sent messages whose senders do not wait
 */

/*
 * Sends a message without waiting for its result. To a window of the calling thread the procedure
 * runs now, as for ketra_send_message. To a window of another thread it is queued as a sent
 * message (the owner delivers it before its posted messages, as any sent message) and the call
 * returns at once. To a window of another process it is written to the window's connection and
 * the call returns without waiting for the procedure; it never blocks on the receiver: connecting
 * and writing take at most KETRA_POST_TIMEOUT_MS, as a post does (only an owner that reads
 * nothing for that long can make it wait). Notifications and sends from one thread to one window
 * arrive in the order they were made. Nobody learns the result, and a window that dies before it
 * runs the message just never gets it. hwnd KETRA_HWND_BROADCAST notifies every window (a
 * window's own failure is not the call's). Any thread.
 * Errors: KETRA_ERROR_INVALID_WINDOW_HANDLE, KETRA_ERROR_TIMEOUT (the message was not written),
 * KETRA_ERROR_MESSAGE_SYNC_ONLY (msg KETRA_WM_COPYDATA to any window but the calling thread's own:
 * its lparam would not outlive the call), KETRA_ERROR_TOO_MANY_OPEN_FILES,
 * KETRA_ERROR_NOT_ENOUGH_MEMORY, KETRA_ERROR_RUNTIME_UNAVAILABLE.
 */
int ketra_send_notify_message(uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam);

/* What ketra_send_message_callback runs with a window's answer: the call's user_data, the window,
 * the message and the procedure's result. */
typedef void (*ketra_send_callback)(void *user_data, uint32_t hwnd, uint32_t msg, int64_t result);

/*
 * Sends a message and returns at once; once the window has answered, callback runs on the
 * calling thread with user_data and the answer, inside that thread's next ketra_peek_message,
 * ketra_get_message or ketra_dispatch_pending: never inside this call, nor inside a send the
 * thread waits in. An answer's arrival ends a ketra_wait_message and makes the descriptor of
 * ketra_queue_fd readable, so a thread that takes messages runs it promptly; a thread that never
 * takes messages never runs it. Callbacks run in the order of their calls among those answered.
 * To a window of the calling thread the procedure runs now, in this call, and its callback at
 * the next take. To a window of another thread the message is queued as a sent message; to one
 * of another process it is written (within KETRA_POST_TIMEOUT_MS, as a post) on a connection of
 * the calling thread's own, whose answer the thread's loop reads when it comes. The calling
 * thread gets a queue if it has none.
 * The callback is never called for a message that gets no answer: its window dies before
 * answering, its process ends, the connection to it is lost. It is also never called once the
 * calling thread has ended (its pending callbacks are dropped with its queue), nor in a child
 * made by fork(). user_data is the caller's to keep alive until the callback has run, or until
 * the caller knows it never will. hwnd KETRA_HWND_BROADCAST sends to every window, one callback
 * per window that answers.
 * Errors (the callback will not run): KETRA_ERROR_INVALID_PARAMETER (callback is NULL),
 * KETRA_ERROR_INVALID_WINDOW_HANDLE, KETRA_ERROR_MESSAGE_SYNC_ONLY (msg KETRA_WM_COPYDATA to any
 * window but the calling thread's own), KETRA_ERROR_TIMEOUT (a window of another process took
 * nothing from its connection for KETRA_POST_TIMEOUT_MS), KETRA_ERROR_TOO_MANY_OPEN_FILES,
 * KETRA_ERROR_NOT_ENOUGH_MEMORY, KETRA_ERROR_RUNTIME_UNAVAILABLE.
 */
int ketra_send_message_callback(uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam,
                                ketra_send_callback callback, void *user_data);

#ifdef __cplusplus
}
#endif

#endif /* KETRA_KETRA_H */
