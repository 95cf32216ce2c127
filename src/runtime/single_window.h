// Posting and sending to one window, wherever it lives: a window of the calling thread, of another
// thread of this process, or of another process. The public calls (window_messages.h) and the
// broadcast (broadcast.h) both come here for each window.
#pragma once

#include <memory>

#include "runtime/base/errors.h"
#include "runtime/base/types.h"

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

}  // namespace ketra::rt
