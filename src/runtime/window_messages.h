// The window-message services: windows, per-thread queues, post / send / peek / wait / dispatch.
//
// Model: a window belongs to the thread that created it. Every thread that owns a window (or
// that calls PeekMessage / WaitMessage) has one queue holding
//   - posted messages, first in first out, at most kPostedQuota of them;
//   - messages sent by other threads and processes, waiting for their senders;
//   - a quit flag (PostQuitMessage), turned into WM_QUIT once no posted message is left.
// Sent messages are delivered only inside the owner's PeekMessage (or while the owner itself
// waits in a send), never returned in the MSG record. Every live window is reachable from
// every process of the same user through its handle; see docs/protocol.md for the wire.
//
// Thread rules are given per function. Failures set GetLastError().
#pragma once

#include "runtime/base/caller_ids.h"
#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/base/types.h"
#include "runtime/transport/window_names.h"

namespace ketra::rt {

// --- windows -----------------------------------------------------------------------------

// Creates a hidden top-level window owned by the calling thread, bound to `proc`, and
// publishes it for other processes. Returns 0 on failure: ERROR_TOO_MANY_OPEN_FILES when the
// process has too few descriptors left to serve the window's clients, ERROR_RUNTIME_UNAVAILABLE
// when the runtime folder is unsafe, ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_PARAMETER for a class
// name or title that is not names::Acceptable. Other processes read the name without asking the
// owner (window_names.h).
HWND CreateHiddenWindow(WNDPROC proc, const names::WindowName& name = {});

// The same, for a message-only window: reachable by its handle like any other, but no broadcast
// reaches it and no listing shows it.
HWND CreateMessageOnlyWindow(WNDPROC proc, const names::WindowName& name = {});

// Owner thread only (ERROR_ACCESS_DENIED otherwise). Sends WM_DESTROY then WM_NCDESTROY to the
// window's current procedure, drops its queued messages, fails the sends still waiting for it
// and withdraws its handle from every process.
bool DestroyWindow(HWND hwnd);

// True only for a live window of any process of this user.
bool IsWindow(HWND hwnd);

// Any thread of the owning process. From now on every post to the window, from this process or
// another, fails with ERROR_INVALID_WINDOW_HANDLE as if the window were gone; what is queued
// already stays, and sent messages are still delivered. For a window being closed: WM_QUIT comes
// out only once no posted message is left, which a client posting without end would never allow.
bool RefusePosts(HWND hwnd);

// The default procedure: answers WM_CLOSE by destroying the window, everything else with 0.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// GWL_WNDPROC only. Any thread of the owning process. SetWindowLong returns the old procedure.
LONG_PTR GetWindowLong(HWND hwnd, int index);
LONG_PTR SetWindowLong(HWND hwnd, int index, LONG_PTR value);

// The owning thread's id (as GetCurrentThreadId) and, if `processId` is given, its process.
// Returns 0 if the window does not exist.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);

// --- the calling thread's queue ----------------------------------------------------------

// First delivers every pending sent message to its window procedure and answers its sender,
// then looks at most at one posted message matching the filter (hwnd 0 = any window of this
// thread and the thread's own messages; HWND_THREAD_MESSAGES = only the thread's own messages,
// those posted with no window; min = max = 0 = any number). With PM_REMOVE it is
// taken out of the queue. WM_QUIT is produced when no posted message is left and the quit flag
// is set. Returns false if no posted message was found.
bool PeekMessage(MSG* msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax, UINT removeMsg);

// PeekMessage for message loops that must tell "nothing found" from "could not look": the
// procedures a peek runs make calls of their own that set GetLastError, so the loop's own
// outcome comes back here instead. Failed, with the reason in `*error`, only when the thread's
// queue cannot be had; GetLastError is left as the procedures left it.
enum class PeekOutcome { Found, NothingFound, Failed };
PeekOutcome PeekMessageOutcome(MSG* msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax, UINT removeMsg,
                               DWORD* error);

// Blocks (in the kernel, no polling) until something new arrives for this thread: a post, a
// send, a quit request. Messages already seen by an earlier PeekMessage do not count.
bool WaitMessage();
// As WaitMessage, giving up after `timeoutMs` (INFINITE: never): false with ERROR_TIMEOUT.
bool WaitMessageTimeout(UINT timeoutMs);
// As WaitMessageTimeout, with its outcome returned (ERROR_SUCCESS, ERROR_TIMEOUT, or why the
// thread's queue cannot be had) rather than left in GetLastError.
DWORD WaitMessageOutcome(UINT timeoutMs);

// The kinds (KETRA_QS_*, within `flags`) of what waits for the calling thread, in the high 16
// bits, and those that arrived since its last PeekMessage or GetQueueStatus, in the low 16 (see
// ThreadEventLoop::QueueStatus). Delivers nothing. A thread without a queue has nothing: 0.
DWORD GetQueueStatus(UINT flags);

// No keyboard exists here: always false, and the message is left as it is.
bool TranslateMessage(const MSG* msg);

// Calls the window procedure of msg->hwnd with the message and returns its result; 0 for a
// thread message (hwnd 0) or a dead window. The WM_TIMER of a timer with a callback runs the
// callback instead (timers.h) and returns 0. Another thread's window is not called: 0, with
// ERROR_ACCESS_DENIED.
LRESULT DispatchMessage(const MSG* msg);
// As DispatchMessage, with its own outcome returned (ERROR_SUCCESS, ERROR_ACCESS_DENIED for
// another thread's window, ERROR_INVALID_WINDOW_HANDLE for a dead one) rather than left in
// GetLastError, where the procedure's own calls would overwrite it.
DWORD DispatchMessageOutcome(const MSG* msg, LRESULT* result);

// --- posting and sending (any thread) ------------------------------------------------------

// Queues and returns at once. Fails with ERROR_INVALID_WINDOW_HANDLE for a dead handle and with
// ERROR_NOT_ENOUGH_QUOTA when the owner's queue holds kPostedQuota messages. HWND_BROADCAST posts
// to every live window of the user; hwnd 0 posts a thread message to the calling thread's own
// queue (as PostThreadMessage to itself).
// To a window of another process it waits at most kPostTimeoutMs (post_bound.h) for the owning
// process to take the message, which it does at once unless that process is stopped.
// WM_COPYDATA is never posted (nor by PostThreadMessage): ERROR_MESSAGE_SYNC_ONLY.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// As PostMessage, waiting at most `timeoutMs` (plus kPostAcknowledgementGraceMs) for a window of
// another process to take the message (INFINITE: kPostTimeoutMs); per window for HWND_BROADCAST.
// Fails with ERROR_TIMEOUT when it did not, and then the message is never queued. A window of this
// process takes it at once, whatever the time-out.
bool PostMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT timeoutMs);

// Posts a message with no window to a thread of this process that has a queue.
bool PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);

// Sets the calling thread's quit flag; WM_QUIT (wParam = exitCode) follows the posted messages.
void PostQuitMessage(int exitCode);

// To a window of the calling thread: a direct call. Otherwise blocks until the owner has run the
// procedure inside its PeekMessage and returns its result; while blocked, messages sent to the
// calling thread's own windows are still delivered. Returns 0 and sets the error if the window
// dies first. HWND_BROADCAST sends to every live window of the user and returns 0.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// As SendMessage, giving up after `timeoutMs` (per window for HWND_BROADCAST): a message not yet
// picked up is withdrawn and never delivered; one already running finishes without its sender.
// `flags`: the SMTO_* values (types.h); an unknown bit fails with ERROR_INVALID_PARAMETER.
// Returns true with *result set on success; false with ERROR_TIMEOUT or another error.
// `cancelFd`, if not -1, stops the wait when it becomes readable, as the time-out would, with
// ERROR_CANCELLED: a message of this process not yet started is withdrawn; one written to another
// process may still be delivered, its answer unread. Not with SMTO_BLOCK, and not a descriptor that
// is not open (ERROR_INVALID_PARAMETER).
// A thread without a queue gets one, to wait on both at once. Ignored for HWND_BROADCAST.
// WM_COPYDATA: its lParam is passed as it is to a window of this process, and refused with
// ERROR_INVALID_PARAMETER for one of another process (a pointer means nothing there): SendData
// carries the bytes.
bool SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                        UINT timeoutMs, LRESULT* result, int cancelFd = -1);

// To a window of the calling thread: a direct call, as SendMessage. To another thread's window:
// queued as a sent message (delivered before posted ones, as sends are) and returns at once; to
// another process's: written to the window's connection within kPostTimeoutMs (ERROR_TIMEOUT
// if the owner reads nothing for that long) and returns. Nobody learns the result. HWND_BROADCAST
// notifies every live window of the user; a window's failure there is not the caller's.
// Fails with ERROR_INVALID_WINDOW_HANDLE for a dead handle; WM_COPYDATA to any but the calling
// thread's own window with ERROR_MESSAGE_SYNC_ONLY (its lParam would not outlive the call).
bool SendNotifyMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A data message: the window's procedure gets WM_COPYDATA, wParam `from` (the sender's window, 0
// for none), lParam a COPYDATA with `tag` and `size` bytes at `data`, valid during the call only.
// In this process those are the caller's own bytes (no copy); to another process they travel
// after the request. Otherwise as SendMessageTimeout; ERROR_DATA_TOO_LARGE over kDataLimit bytes
// (refused before anything is sent); ERROR_INVALID_PARAMETER for HWND_BROADCAST or for a null
// `data` with a size. A data message to another thread of this process that has started when
// the time-out passes is waited for to its end (the procedure reads the caller's bytes) and then
// fails with ERROR_TIMEOUT.
bool SendData(HWND hwnd, WPARAM from, std::uint64_t tag, const void* data, std::size_t size, UINT flags,
              UINT timeoutMs, LRESULT* result, int cancelFd = -1);

// --- threads --------------------------------------------------------------------------------

// GetCurrentThreadId and GetCurrentProcessId: caller_ids.h; GetTickCount: clock.h.

}  // namespace ketra::rt
