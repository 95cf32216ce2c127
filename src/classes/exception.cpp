/*
 * Reads the thread's error code once, before building the message, so number and words describe
 * the same failure.
 */
#include "classes/exception.h"

#include "runtime/base/errors.h"

namespace ketra::classes {

void RaiseLastOSError(const std::string& whatFailed) {
  const rt::DWORD code = rt::GetLastError();
  throw EOSError(code, whatFailed + ": " + rt::ErrorText(code) + " (error " + std::to_string(code) + ")");
}

}  // namespace ketra::classes
