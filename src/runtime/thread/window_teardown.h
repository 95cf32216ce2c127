// The end of windows: one destroyed by its thread, and all of a thread's as the thread ends.
//
// Thread rule: the thread that owns the windows (the loop's), only.
#pragma once

#include "runtime/base/types.h"

namespace ketra::rt {

class ThreadEventLoop;

// Takes the window out of this process (registry, post service, the loop, its queued messages and
// waiting senders) and its name out of the runtime folder. Its last messages have been sent.
// Allocates nothing: it also runs as the thread ends, when memory may have run out.
void TearDownWindow(ThreadEventLoop& loop, HWND hwnd);

// At thread end: destroys the windows (WM_DESTROY, WM_NCDESTROY), fails every waiting sender,
// refuses what comes later. Never throws, even out of memory.
void CloseThread(ThreadEventLoop& loop) noexcept;

}  // namespace ketra::rt
