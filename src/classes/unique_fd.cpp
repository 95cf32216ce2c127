#include "classes/unique_fd.h"

#include <unistd.h>

namespace ketra::classes {

void UniqueFd::Reset() {
  if (fd_ >= 0) {
    // No retry on EINTR: Linux releases the descriptor even then, and a retry could close a
    // descriptor another thread has just been given.
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace ketra::classes
