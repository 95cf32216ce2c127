// Whether a descriptor becomes readable by the deadline: how the system layer's tests see a
// wake-up arrive, as the event loops that poll the descriptor would.
#pragma once

#include <poll.h>

#include "sys/system.h"

namespace ketra::sys {

inline bool FdReadable(int fd, const Deadline& deadline) {
  pollfd p{fd, POLLIN, 0};
  const auto n = Poll({&p, 1}, deadline);
  return n && *n == 1;
}

}  // namespace ketra::sys
