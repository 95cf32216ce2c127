#include "runtime/broadcast.h"

#include "runtime/base/broadcast_scope.h"
#include "runtime/base/errors.h"
#include "runtime/transport/handle_space.h"
#include "runtime/single_window.h"

namespace ketra::rt {

namespace {

// `deliver(hwnd, &result)` hands the message to one window, failing with GetLastError set.
template <class Deliver>
std::vector<BroadcastOutcome> ToEveryWindow(DWORD* error, Deliver deliver) {
  std::vector<BroadcastOutcome> out;
  std::vector<HWND> names;
  if (!handles::Names(&names, error)) return out;
  const BroadcastScope scope;  // the windows' monitors see these as a broadcast
  // A window's failure is its outcome, not the caller's last error: the procedures of the
  // caller's own windows, called further on, still see the last error the caller had.
  const DWORD callersError = GetLastError();
  for (HWND hwnd : names) {
    BroadcastOutcome o;
    o.hwnd = hwnd;
    o.ok = deliver(hwnd, &o.result);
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

}  // namespace

std::vector<BroadcastOutcome> BroadcastMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool post,
                                               UINT timeoutMs, UINT flags, DWORD* error) {
  *error = ERROR_SUCCESS;
  if (post && msg == WM_COPYDATA) {
    *error = ERROR_MESSAGE_SYNC_ONLY;  // a data message is only ever sent
    return {};
  }
  return ToEveryWindow(error, [&](HWND hwnd, LRESULT* result) {
    if (post) return PostToWindow(hwnd, msg, wParam, lParam, timeoutMs);
    return SendToWindow(hwnd, msg, wParam, lParam, flags, timeoutMs, result, /*cancelFd=*/-1);
  });
}

std::vector<BroadcastOutcome> BroadcastNotify(UINT msg, WPARAM wParam, LPARAM lParam, DWORD* error) {
  *error = ERROR_SUCCESS;
  if (msg == WM_COPYDATA) {
    *error = ERROR_MESSAGE_SYNC_ONLY;  // its bytes would be read after the caller moved on
    return {};
  }
  return ToEveryWindow(error, [&](HWND hwnd, LRESULT*) { return NotifyWindow(hwnd, msg, wParam, lParam); });
}

}  // namespace ketra::rt
