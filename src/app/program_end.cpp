/*
 * Flushes both streams by hand, because _Exit skips stdio's buffers and atexit handlers.
 */
#include "program_end.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/withdraw_windows.h"

void EndProgram(int exitCode) {
  ketra::rt::WithdrawProcessWindows();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(exitCode);
}
