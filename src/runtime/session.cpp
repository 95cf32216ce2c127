// The user's session of windows as a whole: listing, broadcast, and withdrawal at exit.
#include "runtime/session.h"

#include <fstream>

#include "runtime/broadcast_scope.h"
#include "runtime/channel.h"
#include "runtime/errors.h"
#include "runtime/handle_space.h"
#include "runtime/window.h"
#include "runtime/window_messages.h"
#include "runtime/window_registry.h"

namespace ketra::rt {

namespace {

std::string ProgramName(DWORD pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name.empty() ? "?" : name;
}

}  // namespace

bool ListWindows(std::vector<WindowInfo>* out, DWORD* error) {
  out->clear();
  std::vector<HWND> names;
  if (!handles::Names(&names, error)) return false;
  for (HWND hwnd : names) {
    WindowInfo info;
    info.hwnd = hwnd;
    if (auto w = WindowRegistry::Instance().Find(hwnd)) {
      if (!w->alive.load(std::memory_order_acquire)) continue;
      info.processId = GetCurrentProcessId();
    } else {
      pid_t pid = 0;
      // Also removes the name of a window whose process was killed.
      switch (handles::CheckLive(hwnd, &pid, error)) {
        case handles::Liveness::Live: break;
        case handles::Liveness::Gone: continue;
        case handles::Liveness::Failed: return false;
      }
      info.processId = static_cast<DWORD>(pid);
    }
    info.program = info.processId != 0 ? ProgramName(info.processId) : "?";
    out->push_back(std::move(info));
  }
  return true;
}

std::vector<BroadcastOutcome> BroadcastMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool post,
                                               UINT timeoutMs, UINT flags, DWORD* error) {
  std::vector<BroadcastOutcome> out;
  *error = ERROR_SUCCESS;
  std::vector<HWND> names;
  if (!handles::Names(&names, error)) return out;
  const BroadcastScope scope;  // the windows' monitors see these as a broadcast
  // A window's failure is its outcome, not the caller's last error: the procedures of the
  // caller's own windows, called further on, still see the last error the caller had.
  const DWORD callersError = GetLastError();
  for (HWND hwnd : names) {
    BroadcastOutcome o;
    o.hwnd = hwnd;
    if (post) {
      o.ok = PostMessageTimeout(hwnd, msg, wParam, lParam, timeoutMs);
    } else {
      o.ok = SendMessageTimeout(hwnd, msg, wParam, lParam, flags, timeoutMs, &o.result);
    }
    if (!o.ok) {
      o.error = GetLastError();
      SetLastError(callersError);
      // A name whose window died meanwhile (or was left by a killed process) is not a recipient.
      if (o.error == ERROR_INVALID_WINDOW_HANDLE) continue;
    }
    out.push_back(o);
  }
  return out;
}

void WithdrawProcessWindows() {
  for (const auto& w : WindowRegistry::Instance().All()) handles::Withdraw(w->hwnd);
}

}  // namespace ketra::rt
