// The calling thread's event loop and queue, made on first use and closed when the thread ends,
// so that senders waiting for the thread fail instead of hanging and its windows vanish from the
// session.
#pragma once

#include "runtime/queue/thread_event_loop.h"
#include "runtime/base/types.h"

namespace ketra::rt {

// The calling thread's loop, made on first use. Null, with the reason in `error`, if the system
// refuses what a queue needs (descriptors, memory).
ThreadEventLoop* CurrentLoop(DWORD* error);
// The calling thread's loop if it has one.
ThreadEventLoop* CurrentLoopIfAny();

}  // namespace ketra::rt
