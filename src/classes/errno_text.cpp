#include "classes/errno_text.h"

#include <cstring>

namespace ketra::classes {

std::string ErrnoText(int errorNumber) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not be in `buffer`.
  return strerror_r(errorNumber, buffer, sizeof buffer);
}

}  // namespace ketra::classes
