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

#include "runtime/types.h"
#include "sys/unique_fd.h"

namespace ketra::rt::handles {

// The checked runtime folder (see CheckRuntimeDirectory), or null with the problem in words.
// Checked once per process.
const std::string* Folder(std::string* problem);

enum class Port { Send, Post };

std::string SocketPath(const std::string& folder, HWND hwnd, Port port = Port::Send);

// Chooses a handle that no live window of the user has and that was not in use recently, and
// returns it with its two listening, non-blocking sockets. A message-only window also gets a
// marker file `<handle>.message-only`, which keeps it out of Names() (so out of listings and
// broadcasts) while its sockets still reach it by handle.
bool Allocate(HWND* hwnd, sys::UniqueFd* sendListener, sys::UniqueFd* postListener, bool messageOnly,
              DWORD* error);

// Removes the window's name: no new connection reaches it afterwards. Allocates nothing that it
// needs: it runs as a thread ends.
void Withdraw(HWND hwnd) noexcept;

// Connects (blocking socket) to a window's owner and checks that the owner is this user.
// Fails with ERROR_INVALID_WINDOW_HANDLE when no live window has the handle (a stale name is
// removed on the way), ERROR_ACCESS_DENIED for an owner of another user.
sys::UniqueFd Connect(HWND hwnd, Port port, DWORD* error, pid_t* ownerPid = nullptr);

// The handles whose names exist now (live or stale), message-only windows left out;
// ListWindows sorts them out.
std::vector<HWND> Names();

// Removes a name found dead, after re-checking under the folder lock.
void RemoveIfStale(HWND hwnd);

// Around fork() (see fork_child.h): the handle generator's lock is held while the fork copies
// it; the child's generator is seeded anew, so that parent and child never draw the same handles.
void LockForFork();
void UnlockAfterFork();
void RenewInChild();

}  // namespace ketra::rt::handles
