/*
 * Passes the system layer's thread and process ids on unchanged.
 */
#include "runtime/base/caller_ids.h"

#include "sys/system.h"

namespace ketra::rt {

DWORD GetCurrentThreadId() { return sys::CurrentThreadId(); }
DWORD GetCurrentProcessId() { return sys::ProcessId(); }

}  // namespace ketra::rt
