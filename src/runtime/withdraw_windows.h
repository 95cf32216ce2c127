// Leaving nothing behind at exit.
#pragma once

namespace ketra::rt {

// Withdraws every window of this process from the session, so that nothing is left behind
// when the process ends with threads still running. Safe to call from any thread, once or more.
void WithdrawProcessWindows();

}  // namespace ketra::rt
