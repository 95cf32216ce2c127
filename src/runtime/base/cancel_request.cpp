#include "runtime/base/cancel_request.h"

#include <poll.h>

#include "sys/system.h"

namespace ketra::rt {

bool CancelRequested(int cancelFd) {
  if (cancelFd < 0) return false;
  pollfd p{cancelFd, POLLIN, 0};
  const auto ready = sys::Poll({&p, 1}, sys::Deadline::Immediately());
  // A descriptor that cannot be polled cannot say "stop": the send goes on.
  return ready && *ready > 0 && (p.revents & POLLNVAL) == 0;
}

bool UsableCancelDescriptor(int cancelFd) {
  if (cancelFd == -1) return true;
  if (cancelFd < 0) return false;
  pollfd p{cancelFd, POLLIN, 0};
  const auto ready = sys::Poll({&p, 1}, sys::Deadline::Immediately());
  return ready && (p.revents & POLLNVAL) == 0;
}

}  // namespace ketra::rt
