// Error reporting in the platform's way: a failing call returns its failure value and leaves a
// numeric code in a per-thread slot, read with GetLastError. ErrorText gives the words for it.
#pragma once

#include <string>

#include "runtime/base/types.h"
#include "sys/result.h"

namespace ketra::rt {

// The numbers are the C API's (ketra/numbers.h), so that the library passes them on unchanged.
inline constexpr DWORD ERROR_SUCCESS = KETRA_OK;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = KETRA_ERROR_TOO_MANY_OPEN_FILES;
inline constexpr DWORD ERROR_ACCESS_DENIED = KETRA_ERROR_ACCESS_DENIED;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = KETRA_ERROR_NOT_ENOUGH_MEMORY;
inline constexpr DWORD ERROR_INVALID_PARAMETER = KETRA_ERROR_INVALID_PARAMETER;
inline constexpr DWORD ERROR_BUSY = KETRA_ERROR_BUSY;  // the runtime folder's lock stayed taken too long
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = KETRA_ERROR_INVALID_WINDOW_HANDLE;
inline constexpr DWORD ERROR_INVALID_THREAD_ID = KETRA_ERROR_INVALID_THREAD_ID;
inline constexpr DWORD ERROR_CANCELLED = KETRA_ERROR_CANCELLED;  // the caller asked a blocking call to stop
inline constexpr DWORD ERROR_TIMEOUT = KETRA_ERROR_TIMEOUT;
inline constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = KETRA_ERROR_NOT_ENOUGH_QUOTA;
inline constexpr DWORD ERROR_MESSAGE_SYNC_ONLY = KETRA_ERROR_MESSAGE_SYNC_ONLY;  // a data message was posted
// Our own: the runtime folder or its transport failed (details in the words, from errno).
inline constexpr DWORD ERROR_RUNTIME_UNAVAILABLE = KETRA_ERROR_RUNTIME_UNAVAILABLE;
// Our own: a data message larger than KETRA_DATA_LIMIT.
inline constexpr DWORD ERROR_DATA_TOO_LARGE = KETRA_ERROR_DATA_TOO_LARGE;

// Set by the porting header only; here so that their words are known (ErrorText).
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = KETRA_ERROR_INSUFFICIENT_BUFFER;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = KETRA_ERROR_MOD_NOT_FOUND;
inline constexpr DWORD ERROR_MR_MID_NOT_FOUND = KETRA_ERROR_MR_MID_NOT_FOUND;
inline constexpr DWORD ERROR_INVALID_FLAGS = KETRA_ERROR_INVALID_FLAGS;
inline constexpr DWORD ERROR_RESOURCE_LANG_NOT_FOUND = KETRA_ERROR_RESOURCE_LANG_NOT_FOUND;
inline constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = KETRA_ERROR_CANNOT_FIND_WND_CLASS;
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = KETRA_ERROR_CLASS_ALREADY_EXISTS;
inline constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = KETRA_ERROR_CLASS_DOES_NOT_EXIST;
inline constexpr DWORD ERROR_CLASS_HAS_WINDOWS = KETRA_ERROR_CLASS_HAS_WINDOWS;
inline constexpr DWORD ERROR_INVALID_INDEX = KETRA_ERROR_INVALID_INDEX;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = KETRA_ERROR_NO_UNICODE_TRANSLATION;

DWORD GetLastError();
void SetLastError(DWORD code);

// The platform's number for a failed system call: running out of descriptors or memory keeps
// its own number, so that the words can say what to do; anything else is the runtime failing.
DWORD ErrorFromSystem(sys::Error error);

// Words for a code, for people: "no window has this handle", "the queue is full", ...
std::string ErrorText(DWORD code);

}  // namespace ketra::rt
