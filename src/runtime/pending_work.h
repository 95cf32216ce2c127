// The calling thread's queue inside an event loop that is not ours (poll, GLib, Qt, libuv,
// asyncio): one descriptor that is readable while the thread has work, and one call that does
// that work without blocking.
//
// Thread rule: both act on the calling thread's own queue (made on first use).
#pragma once

#include "runtime/base/types.h"

namespace ketra::rt {

// A descriptor readable (level-triggered) while the calling thread has something to do: a posted
// message, a message sent to one of its windows, a quit, a timer due, monitor records due to go
// out. Readable until DispatchPending has done it; not readable when there is nothing to do.
// Owned by the thread's queue: valid until the thread ends. Fails with why the queue or its
// descriptors cannot be had.
DWORD PendingWorkFd(int* fd);

// Delivers the waiting sent messages, then dispatches the posted messages and due timers until
// none is left, without blocking. On WM_QUIT stops there with *quit true and its exit code. A
// procedure that posts to its own thread for ever cannot keep the call from returning: after
// kPendingBatch messages it returns, and the descriptor stays readable for the rest.
DWORD DispatchPending(bool* quit, int* exitCode);

// How many messages DispatchPending dispatches at most before it hands control back to the
// event loop that called it (so that the loop's other sources are not starved).
inline constexpr int kPendingBatch = 1024;

}  // namespace ketra::rt
