// Who is calling: the ids that queues and windows are known by.
#pragma once

#include "runtime/base/types.h"

namespace ketra::rt {

// The calling thread's id, as windows name their owner thread (the kernel's thread id).
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

}  // namespace ketra::rt
