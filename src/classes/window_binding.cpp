/*
 * Ties a hidden window to the stub that serves as its procedure: the stub exists before the window
 * and is freed after it.
 */
#include "classes/window_binding.h"

#include <string>
#include <utility>

#include "classes/exception.h"
#include "runtime/window_messages.h"

namespace ketra::classes {

rt::HWND AllocateHWnd(TWndMethod method, std::string_view className) {
  const rt::WNDPROC stub = MakeObjectInstance(std::move(method));
  const rt::HWND wnd = rt::CreateHiddenWindow(stub, {std::string(className), {}});
  if (wnd == 0) {
    // Kept across FreeObjectInstance, so that the raise below finds the error of the failed
    // creation.
    const rt::DWORD code = rt::GetLastError();
    FreeObjectInstance(stub);
    rt::SetLastError(code);
    RaiseLastOSError("Cannot create a hidden window");
  }
  return wnd;
}

void DeallocateHWnd(rt::HWND wnd) {
  // Read while the window still exists; afterwards the handle no longer leads to the stub.
  const auto stub = reinterpret_cast<rt::WNDPROC>(rt::GetWindowLong(wnd, rt::GWL_WNDPROC));
  if (!rt::DestroyWindow(wnd)) RaiseLastOSError("Cannot destroy window " + std::to_string(wnd));
  if (stub != &rt::DefWindowProc) FreeObjectInstance(stub);
}

}  // namespace ketra::classes
