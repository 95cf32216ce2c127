// SendMessageCallback: a send whose answer comes back later to the calling thread, as a callback
// that runs when the thread next takes messages.
//
// Thread rule: any thread; the callback runs on that same thread.
#pragma once

#include "runtime/base/types.h"
#include "runtime/queue/send_callbacks.h"

namespace ketra::rt {

// Sends the message and returns at once. Once the window has answered, `callback` runs on the
// calling thread inside its next PeekMessage (so GetMessage and DispatchPending too), with the
// answer; never inside this call nor inside a send the thread waits in, and a WaitMessage ends
// when an answer comes. To a window of the calling thread the procedure runs now and its callback
// at the next PeekMessage; another thread's window gets the message queued as a sent one; another
// process's gets it written (within kPostTimeoutMs) on a connection of the calling thread's own
// that its loop reads. Callbacks run in the order of their calls among those answered. A message
// that never gets its answer (its window dies first, its thread ends, the connection is lost)
// drops its callback, which then never runs; so do the thread's own end and its fork child. The
// calling thread gets a queue if it has none. HWND_BROADCAST: every live window (as
// BroadcastMessage picks them), one callback each; a window's failure there is not the call's.
// Fails, and the callback never runs, with ERROR_INVALID_PARAMETER (no callback),
// ERROR_INVALID_WINDOW_HANDLE, ERROR_MESSAGE_SYNC_ONLY (WM_COPYDATA to any but the calling
// thread's own window), ERROR_TIMEOUT (another process's window took nothing for kPostTimeoutMs),
// or why the thread's queue cannot be had. Failures set GetLastError.
bool SendMessageCallback(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, SendCallback callback);

}  // namespace ketra::rt
