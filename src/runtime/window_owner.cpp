/*
 * Resolves a handle against this process's own registry first and, only for one not registered
 * here, against a liveness check followed by the window's name file.
 */
#include "runtime/window_owner.h"

#include "runtime/base/caller_ids.h"
#include "runtime/base/errors.h"
#include "runtime/transport/handle_space.h"
#include "runtime/transport/window_names.h"
#include "runtime/window/window.h"
#include "runtime/window/window_registry.h"

namespace ketra::rt {

bool GetWindowOwner(HWND hwnd, WindowOwner* owner, DWORD* error) {
  *owner = WindowOwner{};
  if (auto w = WindowRegistry::Instance().Find(hwnd)) {
    // A registered window that is no longer alive ends the lookup here; the cross-process check
    // below is never tried for it.
    if (!w->alive.load(std::memory_order_acquire)) {
      *error = ERROR_INVALID_WINDOW_HANDLE;
      return false;
    }
    *owner = WindowOwner{GetCurrentProcessId(), w->ownerThreadId};
    return true;
  }
  pid_t pid = 0;
  switch (handles::CheckLive(hwnd, &pid, error)) {
    case handles::Liveness::Live: break;
    case handles::Liveness::Gone: *error = ERROR_INVALID_WINDOW_HANDLE; return false;
    case handles::Liveness::Failed: return false;
  }
  owner->processId = static_cast<DWORD>(pid);
  // The window is known to live by now, so a missing folder or name file is no failure: threadId
  // just stays 0.
  if (const std::string* folder = handles::Folder(nullptr)) {
    if (auto name = names::Read(*folder, hwnd)) owner->threadId = name->ownerThread;
  }
  return true;
}

}  // namespace ketra::rt
