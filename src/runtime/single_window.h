// Posting and sending to one window, wherever it lives: a window of the calling thread, of another
// thread of this process, or of another process. The public calls (window_messages.h) and the
// broadcast (broadcast.h) both come here for each window.
#pragma once

#include <memory>

#include "runtime/base/errors.h"
#include "runtime/base/types.h"
#include "runtime/channel/channel.h"

namespace ketra::rt {

struct Window;

// Sets GetLastError to `error` and returns false, so that a call can `return Fail(...)`.
inline bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

// A live window of this process, or null.
std::shared_ptr<Window> FindLiveWindow(HWND hwnd);

// SendMessageTimeout's `flags` and `cancelFd` are acceptable together.
bool SendArgumentsValid(UINT flags, int cancelFd);

// PostMessageTimeout and SendMessageTimeout for one window (never HWND_BROADCAST, never 0).
// Failures set GetLastError.
bool PostToWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT timeoutMs);
bool SendToWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs, LRESULT* result,
                  int cancelFd);

// SendNotifyMessage for one window (never HWND_BROADCAST, never 0): the calling thread's own window
// is called now; another thread's gets the message queued as a sent one; another process's
// gets it written (within kPostTimeoutMs) and nothing waits for its result. WM_COPYDATA to any
// but the caller's own window: ERROR_MESSAGE_SYNC_ONLY. Failures set GetLastError.
bool NotifyWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A data message (WM_COPYDATA, wParam `from`) with `data`'s bytes to one window: in this process
// the procedure reads the caller's bytes in place (a message already running when the time-out
// passes is waited for to its end, for that reason); to another process they follow the request.
// ERROR_DATA_TOO_LARGE over kDataLimit, before anything is sent; ERROR_INVALID_PARAMETER for
// HWND_BROADCAST or bytes missing. Otherwise as SendToWindow.
bool SendDataToWindow(HWND hwnd, WPARAM from, const DataPayload& data, UINT flags, UINT timeoutMs, LRESULT* result,
                      int cancelFd = -1);

}  // namespace ketra::rt
