/*
 * Keeps each thread's last error code, maps failed system calls onto the platform's numbers and
 * gives the words for a code. The three parts do not call one another: ErrorFromSystem only
 * returns a number, which reaches GetLastError once a caller hands it to SetLastError, and
 * ErrorText works from its argument alone, leaving the slot as it is.
 */
#include "runtime/base/errors.h"

#include <cerrno>

namespace ketra::rt {

namespace {
// The calling thread's, and its only one: libketra's ketra_get_last_error reads this slot too.
thread_local DWORD last_error = ERROR_SUCCESS;
}

// Reading does not clear the slot: a code stays until this thread's next SetLastError, so it says
// nothing about a call that succeeded without setting it.
DWORD GetLastError() { return last_error; }
void SetLastError(DWORD code) { last_error = code; }

DWORD ErrorFromSystem(sys::Error error) {
  if (error.IsOutOfDescriptors()) return ERROR_TOO_MANY_OPEN_FILES;
  // EAGAIN counts as a shortage, as when a thread cannot be created. From a non-blocking
  // descriptor it only means "not now", so a caller that can meet that case has to handle it
  // before asking here.
  if (error.code() == ENOMEM || error.code() == ENOBUFS || error.code() == EAGAIN) return ERROR_NOT_ENOUGH_MEMORY;
  // The errno is dropped here: EACCES and ECONNREFUSED, for example, both become this number.
  return ERROR_RUNTIME_UNAVAILABLE;
}

std::string ErrorText(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS: return "the operation completed successfully";
    case ERROR_TOO_MANY_OPEN_FILES:
      return "too many open files: the process has run out of file descriptors (raise the limit, "
             "e.g. with ulimit -n)";
    case ERROR_ACCESS_DENIED: return "access denied: only the thread that owns the window may do this";
    case ERROR_NOT_ENOUGH_MEMORY: return "not enough memory";
    case ERROR_INVALID_PARAMETER: return "invalid parameter";
    case ERROR_BUSY:
      return "busy: another process of this user kept the runtime folder's lock (.lock) too long; "
             "try again";
    case ERROR_INVALID_WINDOW_HANDLE: return "no window has this handle";
    case ERROR_INVALID_THREAD_ID: return "no thread with a message queue has this id";
    case ERROR_CANCELLED: return "the caller stopped waiting for the window's answer";
    case ERROR_TIMEOUT: return "the window did not answer in time";
    case ERROR_NOT_ENOUGH_QUOTA:
      // The platform's one number for a quota used up; a queue's is the one people meet most.
      return "the window's message queue is full (" + std::to_string(kPostedQuota) +
             " messages), or all 16384 registered message numbers are taken";
    case ERROR_RUNTIME_UNAVAILABLE: return "the runtime folder or its sockets cannot be used";
    case ERROR_MESSAGE_SYNC_ONLY:
      return "a data message (WM_COPYDATA) can only be sent, never posted: its bytes must live until "
             "the window has read them";
    // The byte count follows the constant, but the "64 MiB" beside it is written out, so a changed
    // limit needs both edited.
    case ERROR_DATA_TOO_LARGE:
      return "the data message is too large: at most " + std::to_string(KETRA_DATA_LIMIT) +
             " bytes (64 MiB) go with one message";
    case ERROR_INSUFFICIENT_BUFFER: return "the buffer is too small for the text";
    case ERROR_MOD_NOT_FOUND: return "no module of this process has this name";
    case ERROR_MR_MID_NOT_FOUND: return "there are no words for this error number";
    case ERROR_INVALID_FLAGS: return "invalid flags";
    case ERROR_RESOURCE_LANG_NOT_FOUND: return "there are no words in the language asked for (only English)";
    case ERROR_CANNOT_FIND_WND_CLASS: return "no window class has this name";
    case ERROR_CLASS_ALREADY_EXISTS: return "a window class of this name is registered already";
    case ERROR_CLASS_DOES_NOT_EXIST: return "no window class of this name is registered";
    case ERROR_CLASS_HAS_WINDOWS: return "the window class still has windows";
    case ERROR_INVALID_INDEX: return "the index lies outside the window's extra bytes";
    case ERROR_NO_UNICODE_TRANSLATION: return "a character has no UTF-8 form (a surrogate, or beyond U+10FFFF)";
    // A code without a case still shows its number, so the result is never empty.
    default: return "error " + std::to_string(code);
  }
}

}  // namespace ketra::rt
