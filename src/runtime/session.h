// What the runtime offers beyond the single-window calls: the user's whole session of windows
// (listing, broadcast), the runtime folder they live in, and the clean-up at process exit.
#pragma once

#include <string>
#include <vector>

#include "runtime/types.h"

namespace ketra::rt {

inline constexpr UINT INFINITE = KETRA_INFINITE;

struct WindowInfo {
  HWND hwnd = 0;
  DWORD processId = 0;
  std::string program;  // the owning process's name, as the kernel knows it
};

// Every live window of this user, in handle order, message-only windows left out. Entries left by killed processes are
// recognised as dead and removed on the way. False with the error when this process cannot
// look (the folder cannot be read, out of descriptors): a local failure is never "no windows".
// A window too busy to be asked (full backlog) is listed with processId 0.
bool ListWindows(std::vector<WindowInfo>* out, DWORD* error);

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

// The folder holding this user's window sockets: $KETRA_RUNTIME_DIR if set, else
// $XDG_RUNTIME_DIR/ketra, else /tmp/ketra-<uid>. Created private (0700) if missing.
// Returns false with words in `problem` if it is not a directory of our own closed to others.
bool CheckRuntimeDirectory(std::string* path, std::string* problem);

// The folder CheckRuntimeDirectory checks, as the environment names it now; touches nothing.
std::string RuntimeDirectoryPath();

// Withdraws every window of this process from the session, so that nothing is left behind
// when the process ends with threads still running. Safe to call from any thread, once or more.
void WithdrawProcessWindows();

}  // namespace ketra::rt
