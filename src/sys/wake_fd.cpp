#include "sys/wake_fd.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "sys/fault_point.h"

namespace ketra::sys {

namespace {

// The eventfd's counter moves whole or not at all, so a transfer is never short; a signal is
// retried like everywhere else in this layer.
template <class Call>
void Retrying(fault::Site site, Call call) {
  while (fault::At(site, call) < 0 && errno == EINTR) {
  }
}

}  // namespace

Result<std::unique_ptr<WakeFd>> WakeFd::Create() {
  UniqueFd fd(fault::At(fault::Site::kEventFd, [] { return ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }));
  if (!fd) return Error::FromErrno();
  KeepFromForkChildren(fd.get());
  return std::make_unique<WakeFd>(std::move(fd));
}

void WakeFd::Wake() {
  if (pending_.exchange(true, std::memory_order_acq_rel)) return;  // a wake is on its way
  const std::uint64_t one = 1;
  // EAGAIN would need 2^64-2 unread wakes: impossible, as every wake is drained before the next.
  Retrying(fault::Site::kWakeWrite, [&] { return ::write(fd_.get(), &one, sizeof one); });
}

void WakeFd::Drain() {
  std::uint64_t count = 0;
  // EAGAIN just means nothing was written since the last drain (a wake seen twice).
  Retrying(fault::Site::kWakeRead, [&] { return ::read(fd_.get(), &count, sizeof count); });
  pending_.store(false, std::memory_order_seq_cst);
}

}  // namespace ketra::sys
