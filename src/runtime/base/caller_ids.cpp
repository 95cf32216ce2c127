#include "runtime/base/caller_ids.h"

#include <unistd.h>

#include "sys/system.h"

namespace ketra::rt {

DWORD GetCurrentThreadId() { return sys::CurrentThreadId(); }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

}  // namespace ketra::rt
