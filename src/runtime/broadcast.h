// One message to every live window of the user, in every process.
#pragma once

#include <vector>

#include "runtime/base/types.h"

namespace ketra::rt {

struct BroadcastOutcome {
  HWND hwnd = 0;
  bool ok = false;
  DWORD error = 0;     // when !ok
  LRESULT result = 0;  // of a send, when ok
};

// Sends (post = false) or posts a message to every live window of the user, in every process,
// waiting at most `timeoutMs` per window for a send (with SendMessageTimeout's `flags`) and as
// PostMessageTimeout does for a post, so that one stopped program costs the others only its own bound.
// Message-only windows are left out. Windows of the calling thread get a direct call.
// `*error` is ERROR_SUCCESS, or why the windows could not even be found (nothing was sent then).
std::vector<BroadcastOutcome> BroadcastMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool post,
                                               UINT timeoutMs, UINT flags, DWORD* error);

// SendNotifyMessage to every live window of the user, as BroadcastMessage picks them: the calling
// thread's windows are called now, the others get the message queued or written (each within
// kPostTimeoutMs) and nothing waits for their results (0 in every outcome). WM_COPYDATA:
// ERROR_MESSAGE_SYNC_ONLY in `*error`, nothing sent.
std::vector<BroadcastOutcome> BroadcastNotify(UINT msg, WPARAM wParam, LPARAM lParam, DWORD* error);

}  // namespace ketra::rt
