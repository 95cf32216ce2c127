// The user's handle space: every live window of every process of the user has two listening
// Unix sockets in the private runtime folder, named by its decimal handle: `<handle>` reaches
// the owner thread, which runs sent messages; `<handle>.post` reaches the owning process's post
// service, which queues posted messages even while the owner is busy. The name is the handle:
// bind() makes it unique across processes.
//
// A process killed with its windows open leaves socket files that nobody listens on. They are
// recognised (connect() is refused) and removed, under an advisory lock on the folder's `.lock`
// file that window creation also holds, so a stale name is never removed after a new window
// has taken it over.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "runtime/base/types.h"
#include "runtime/transport/window_names.h"
#include "sys/deadline.h"
#include "sys/unique_fd.h"

namespace ketra::rt::handles {

// The checked runtime folder (see CheckRuntimeDirectory), or null with the problem in words.
// Once a check has passed, the path is kept for the life of the process; a failure is checked
// again on the next call.
const std::string* Folder(std::string* problem);

enum class Port { Send, Post };

std::string SocketPath(const std::string& folder, HWND hwnd, Port port = Port::Send);

// How long window creation waits for the folder's lock before it fails with ERROR_BUSY.
inline constexpr unsigned kCreationLockWaitMs = 1000;

// Chooses a handle that no live window of the user has and that was not in use recently, and
// returns it with its two listening, non-blocking sockets. A message-only window also gets a
// marker file `<handle>.message-only`, which keeps it out of Names() (so out of listings and
// broadcasts) while its sockets still reach it by handle. The window's name file
// (window_names.h) is written before its sockets listen: a live window always has its name.
bool Allocate(HWND* hwnd, sys::UniqueFd* sendListener, sys::UniqueFd* postListener, bool messageOnly,
              const names::WindowName& name, DWORD* error);

// Removes the window's names (sockets, marker, name file): no new connection reaches it afterwards. Allocates nothing that it
// needs: it runs as a thread ends.
void Withdraw(HWND hwnd) noexcept;

// The bound of a connection made for the runtime's own purposes (is a window there, whose is
// it) and of one opened without a time-out of its own: a process accepts at once unless it is
// stopped or hung, and nothing the runtime does may wait on such a process for ever.
inline constexpr UINT kConnectTimeoutMs = KETRA_CONNECT_TIMEOUT_MS;

// Connects (blocking socket) to a window's owner and checks that the owner is this user.
// Fails with ERROR_INVALID_WINDOW_HANDLE when no live window has the handle (a stale name is
// removed on the way), ERROR_ACCESS_DENIED for an owner of another user, ERROR_TIMEOUT when the
// owner's backlog of connections stayed full (it is stopped, or accepts nothing) until `deadline`.
sys::UniqueFd Connect(HWND hwnd, Port port, const sys::Deadline& deadline, DWORD* error, pid_t* ownerPid = nullptr);

// The handles whose names exist now (live or stale), in order, message-only windows left out
// unless `messageOnlyToo`; ListWindows sorts them out. False with the error if the folder cannot
// be read (out of descriptors, say): never an empty list in place of a failure.
bool Names(std::vector<HWND>* listed, DWORD* error, bool messageOnlyToo = false);

// Waits until no window is half made: creation binds a window's sockets and starts listening
// under the folder's lock, so a name that has appeared is listening once the lock is free. A
// holder that keeps it longer (stopped, say) is waited for kCreationLockWaitMs at most.
void WaitForCreations();

enum class Liveness { Live, Gone, Failed };

// Whether a window listens on the handle, without blocking on it. Live with its owner's pid
// (0 when its backlog is full, which also proves it live); Gone for no name, a name left by a
// killed process (removed on the way) or a socket of another user; Failed with the error when
// this process cannot tell (out of descriptors or memory): a local failure is never "no window".
Liveness CheckLive(HWND hwnd, pid_t* ownerPid, DWORD* error);

// Removes a name found dead, after re-checking under the folder lock. Never waits: when the lock
// is busy, somebody else is creating or cleaning up, and the name is left for a later look.
void RemoveIfStale(HWND hwnd);


}  // namespace ketra::rt::handles
