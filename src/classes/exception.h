// The exceptions the class layer raises. Every one carries a message in words, ready to be
// shown to a person by the application's default error handling.
#pragma once

#include <stdexcept>
#include <string>

#include "runtime/base/types.h"

namespace ketra::classes {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// A thread could not be created, started or waited for.
class EThread : public Exception {
 public:
  using Exception::Exception;
};

// A call into the messaging runtime failed; ErrorCode() is the runtime's error number.
class EOSError : public Exception {
 public:
  EOSError(rt::DWORD errorCode, const std::string& message)
      : Exception(message), errorCode_(errorCode) {}
  rt::DWORD ErrorCode() const { return errorCode_; }

 private:
  rt::DWORD errorCode_;
};

// Raises EOSError for the calling thread's rt::GetLastError(): "<what failed>: <words> (error N)".
[[noreturn]] void RaiseLastOSError(const std::string& whatFailed);

}  // namespace ketra::classes
