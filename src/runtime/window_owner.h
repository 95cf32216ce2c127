// Who owns a window: its process and thread, for any live window of the user, without asking the
// owner thread. A window of this process answers from the registry; one of another process from
// its socket's peer credentials (which also prove it lives) and its name file.
#pragma once

#include "runtime/base/types.h"

namespace ketra::rt {

struct WindowOwner {
  DWORD processId = 0;  // 0 when the owner was too busy to be asked (its backlog is full)
  DWORD threadId = 0;   // 0 when its name file does not say (written by an earlier version)
};

// False with the error: ERROR_INVALID_WINDOW_HANDLE for no live window (a killed process's
// windows are not live), or why this process cannot tell. Any thread; waits for nothing.
bool GetWindowOwner(HWND hwnd, WindowOwner* owner, DWORD* error);

}  // namespace ketra::rt
