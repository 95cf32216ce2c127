// Error reporting in the platform's way: a failing call returns its failure value and leaves a
// numeric code in a per-thread slot, read with GetLastError. ErrorText gives the words for it.
#pragma once

#include <string>

#include "runtime/base/types.h"
#include "sys/result.h"

namespace ketra::rt {

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_BUSY = 170;  // the runtime folder's lock stayed taken too long
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
inline constexpr DWORD ERROR_CANCELLED = 1223;  // the caller asked a blocking call to stop
inline constexpr DWORD ERROR_TIMEOUT = 1460;
inline constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;
// Our own: the runtime folder or its transport failed (details in the words, from errno).
inline constexpr DWORD ERROR_RUNTIME_UNAVAILABLE = 0x20000001;

DWORD GetLastError();
void SetLastError(DWORD code);

// The platform's number for a failed system call: running out of descriptors or memory keeps
// its own number, so that the words can say what to do; anything else is the runtime failing.
DWORD ErrorFromSystem(sys::Error error);

// Words for a code, for people: "no window has this handle", "the queue is full", ...
std::string ErrorText(DWORD code);

}  // namespace ketra::rt
