/*
 * Walks the registry's list of this process's windows and withdraws each one's handle in turn.
 */
#include "runtime/withdraw_windows.h"

#include "runtime/transport/handle_space.h"
#include "runtime/window/window.h"
#include "runtime/window/window_registry.h"

namespace ketra::rt {

void WithdrawProcessWindows() {
  for (const auto& w : WindowRegistry::Instance().All()) handles::Withdraw(w->hwnd);
}

}  // namespace ketra::rt
