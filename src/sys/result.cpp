#include "sys/result.h"

#include <cerrno>
#include <cstring>

namespace ketra::sys {

Error Error::FromErrno() { return Error(errno); }

std::string Error::Text() const {
  char buffer[256];
  // The GNU strerror_r returns the text, in `buffer` or in static storage: thread-safe either way.
  return ::strerror_r(code_, buffer, sizeof buffer);
}

bool Error::IsOutOfDescriptors() const { return code_ == EMFILE || code_ == ENFILE; }

}  // namespace ketra::sys
