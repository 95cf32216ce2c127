#include "sys/wake_fd.h"

#include <sys/eventfd.h>

#include <cstdint>

#include "sys/system.h"

namespace ketra::sys {

Result<std::unique_ptr<WakeFd>> WakeFd::Create() {
  UniqueFd fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!fd) return Error::FromErrno();
  KeepFromForkChildren(fd.get());
  return std::make_unique<WakeFd>(std::move(fd));
}

void WakeFd::Wake() {
  if (pending_.exchange(true, std::memory_order_acq_rel)) return;  // a wake is on its way
  const std::uint64_t one = 1;
  // EAGAIN would need 2^64-2 unread wakes: impossible, as every wake is drained before the next.
  (void)Write(fd_.get(), {reinterpret_cast<const std::uint8_t*>(&one), sizeof one});
}

void WakeFd::Drain() {
  std::uint64_t count = 0;
  // EAGAIN just means nothing was written since the last drain (a wake seen twice).
  (void)Read(fd_.get(), {reinterpret_cast<std::uint8_t*>(&count), sizeof count});
  pending_.store(false, std::memory_order_seq_cst);
}

}  // namespace ketra::sys
